// Derivations of the pairing and the pairing link.
#include <gtest/gtest.h>

#include "kavel-core/src/pairing/crypto.hpp"
#include "support.hpp"

namespace kavel::pairing {
namespace {

using testing::hex;
using testing::unhex;
using testing::unhex32;

TEST(PairingDerivations, HkdfIsRfc5869WithOneBlock) {
  // RFC 5869, test case 1: the first 32 bytes of its output.
  const auto ikm = unhex("0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b");
  const auto salt = unhex("000102030405060708090a0b0c");
  const auto info = unhex("f0f1f2f3f4f5f6f7f8f9");
  // The arguments go salt, key material, info. A 32-byte result is exactly one SHA-256 block, so
  // the expansion needs no second round.
  EXPECT_EQ(hex(hkdf_sha256(salt, ikm, info).span()),
            "3cb25f25faacd57a90434f64d0362f2a2d2d0a90cf1a5a4c5db02d56ecc4c5bf");
  // An empty salt is the same as 32 zero bytes.
  const std::vector<std::uint8_t> zeros(32, 0);
  // HMAC pads a short key with zeros to its block size, which makes the two salts equal.
  EXPECT_EQ(hex(hkdf_sha256({}, ikm, info).span()), hex(hkdf_sha256(zeros, ikm, info).span()));
}

TEST(PairingDerivations, SasCodeIsFirstFourBytesModuloAMillion) {
  const Bytes32 shared = unhex32("1111111111111111111111111111111111111111111111111111111111111111");
  const Bytes32 secret = unhex32("2222222222222222222222222222222222222222222222222222222222222222");
  Sas sas = derive_sas(shared, secret);
  // The pairing secret is the salt and the shared secret the key material, the reverse of
  // derive_sas's argument order. The two inputs differ, so swapping them would change the key.
  const tavrin::Secret32 key = hkdf_sha256(secret, shared, tavrin::crypto::as_bytes("nostr-pair-sas-v1"));
  EXPECT_EQ(hex(sas.key.span()), hex(key.span()));
  // The bytes are read big-endian. A key starting 00 0f 42 41 would give 1000001, hence code 1,
  // shown as "000001".
  const std::uint32_t be = (std::uint32_t{key[0]} << 24) | (std::uint32_t{key[1]} << 16) |
                           (std::uint32_t{key[2]} << 8) | key[3];
  EXPECT_EQ(sas.code, be % 1000000u);
  EXPECT_LT(sas.code, 1000000u);

  EXPECT_EQ(format_sas_code(0), "000000");
  EXPECT_EQ(format_sas_code(7), "000007");
  EXPECT_EQ(format_sas_code(42), "000042");
  EXPECT_EQ(format_sas_code(999999), "999999");
}

TEST(PairingDerivations, SessionIdAndTranscriptUseTheirInfoTexts) {
  const Bytes32 secret = unhex32("000819304d06603ce44daf5fc05ed62e689b1ee62bc7f7831c7e8cec6557a7c0");
  EXPECT_EQ(hex(derive_session_id(secret).span()),
            hex(hkdf_sha256({}, secret, tavrin::crypto::as_bytes("nostr-pair-session-id")).span()));
  Bytes32 a{}, b{}, c{}, d{};
  a.fill(1);
  b.fill(2);
  c.fill(3);
  d.fill(4);
  std::vector<std::uint8_t> input;
  // The parts are joined without lengths or separators. That stays unambiguous because each is
  // exactly 32 bytes.
  for (const auto* part : {&a, &b, &c, &d}) input.insert(input.end(), part->begin(), part->end());
  EXPECT_EQ(hex(transcript_hash(secret, a, b, c, d)),
            hex(hkdf_sha256(secret, input, tavrin::crypto::as_bytes("nostr-pair-transcript-v1")).span()));
  // The order of the four parts matters.
  EXPECT_NE(transcript_hash(secret, a, b, c, d), transcript_hash(secret, b, a, c, d));
}

TEST(PairingDerivations, ConstantTimeEq) {
  Bytes32 a{};
  a.fill(0x5a);
  Bytes32 b = a;
  EXPECT_TRUE(constant_time_eq(a, a));
  EXPECT_TRUE(constant_time_eq(a, b));
  // One flipped bit in the last byte, then one in the first, shows that the comparison reaches
  // both ends. Only the result is tested, not the timing.
  b[31] ^= 1;
  EXPECT_FALSE(constant_time_eq(a, b));
  b = a;
  b[0] ^= 0x80;
  EXPECT_FALSE(constant_time_eq(a, b));
}

TEST(PairingLink, IsBuiltExactly) {
  PairingQr qr;
  // Upper-case hex goes in and lower-case comes out, because the link is written from the decoded
  // bytes.
  qr.session_pubkey = unhex32("ABCDEF0000000000000000000000000000000000000000000000000000000001");
  qr.secret = tavrin::Secret32(unhex32("00FF00FF00FF00FF00FF00FF00FF00FF00FF00FF00FF00FF00FF00FF00FF00FF"));
  const std::string head =
      "nostrpair://abcdef0000000000000000000000000000000000000000000000000000000001"
      "?secret=00ff00ff00ff00ff00ff00ff00ff00ff00ff00ff00ff00ff00ff00ff00ff00ff";
  struct Case {
    std::vector<std::string> relays;
    std::uint32_t version;
    std::string tail;
  };
  // Each relay gets its own parameter, in list order and before v. Escaping works on UTF-8 bytes
  // with upper-case hex, so é becomes %C3%A9. Even the characters . - _ ~ that URIs allow
  // unescaped are escaped, and a space is %20, not a plus sign.
  const std::vector<Case> cases = {
      {{}, 1, "&v=1"},
      {{"wss://relay.example.com/pair"}, 1, "&relay=wss%3A%2F%2Frelay%2Eexample%2Ecom%2Fpair&v=1"},
      {{"ws://a", "wss://b-c_d~e"}, 1, "&relay=ws%3A%2F%2Fa&relay=wss%3A%2F%2Fb%2Dc%5Fd%7Ee&v=1"},
      {{"wss://h\xc3\xa9.x:7447/?q=1&r= "}, 1, "&relay=wss%3A%2F%2Fh%C3%A9%2Ex%3A7447%2F%3Fq%3D1%26r%3D%20&v=1"},
      {{"AZaz09"}, 5, "&relay=AZaz09&v=1"},  // letters and digits stay; v is always 1
  };
  for (const auto& c : cases) {
    qr.relays = c.relays;
    qr.version = c.version;
    EXPECT_EQ(pairing_qr_uri(qr), head + c.tail);
  }
}

}  // namespace
}  // namespace kavel::pairing
