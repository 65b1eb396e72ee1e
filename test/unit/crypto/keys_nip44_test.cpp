/*
 * Exercises key handling, Schnorr signatures, the shared-secret computation and NIP-44 encryption
 * through their edge cases, mostly with fresh random keys and small hand-made secrets. Results
 * carry either a value or an error text, and the exact texts are part of what is checked. The
 * NIP-44 tests share a fixture that derives one conversation key per test, then encrypt, alter the
 * payload and decrypt. The last test signs and verifies from several threads together.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "base/crypto/nip44.hpp"
#include "base/crypto/primitives.hpp"
#include "base/crypto/secp256k1.hpp"
#include "base/encoding/base64.hpp"
#include "base/encoding/hex.hpp"

namespace {

using namespace tavrin::crypto;
using tavrin::encoding::hex_encode;

// Uses EXPECT because gtest's ASSERT macros need a function returning void. After bad hex the test
// is marked failed but the array is still returned.
Bytes32 unhex32(std::string_view hex) {
  Bytes32 out{};
  EXPECT_TRUE(tavrin::encoding::hex_decode_into(hex, out).ok());
  return out;
}

// The order of the secp256k1 group: the first value too large to be a secret key.
const Bytes32 kOrder = unhex32("fffffffffffffffffffffffffffffffebaaedce6af48a03bbfd25e8cd0364141");

TEST(SecretKeys, RangeIsOneToBelowTheOrder) {
  Bytes32 zero{};
  Bytes32 one{};
  one[31] = 1;
  Bytes32 below = kOrder;
  // The order ends in 0x41, so 0x40 in the last byte gives order - 1, the largest valid secret.
  below[31] = 0x40;
  EXPECT_FALSE(is_valid_secret_key(zero));
  EXPECT_TRUE(is_valid_secret_key(one));
  EXPECT_TRUE(is_valid_secret_key(below));
  EXPECT_FALSE(is_valid_secret_key(kOrder));
  EXPECT_EQ(KeyPair::from_secret(zero).error(), "crypto error");
  EXPECT_EQ(KeyPair::from_secret(kOrder).error(), "crypto error");
  EXPECT_EQ(public_key_from_secret(kOrder).error(), "crypto error");
  // 1 * G
  EXPECT_EQ(hex_encode(*public_key_from_secret(one)), "79ba685f42c1b655257240bfa655bb3fe7959583b4d4a07a106b91fa7f90b46e");
}

TEST(Schnorr, DefaultAuxIsZeroAndSignaturesAreDeterministic) {
  auto kp = KeyPair::generate();
  ASSERT_TRUE(kp.ok()) << kp.error();
  const Bytes32 msg = sha256(std::string_view("hello"));
  const Bytes32 zeros{};
  auto a = schnorr_sign(*kp, msg);
  // Passing zeros explicitly must match the call without auxiliary data. Equal signatures prove
  // both the default and that no hidden randomness enters.
  auto b = schnorr_sign(*kp, msg, zeros);
  ASSERT_TRUE(a.ok() && b.ok());
  EXPECT_EQ(*a, *b);
  EXPECT_TRUE(schnorr_verify(kp->public_key(), msg, *a));
  Bytes32 other = msg;
  other[0] ^= 1;
  EXPECT_FALSE(schnorr_verify(kp->public_key(), other, *a));
  auto tampered = *a;
  // Byte 63 is the last of the signature, so a single changed bit at its very end must be noticed.
  tampered[63] ^= 1;
  EXPECT_FALSE(schnorr_verify(kp->public_key(), msg, tampered));
  // A key that is not on the curve verifies nothing.
  EXPECT_FALSE(is_valid_public_key(unhex32(std::string(64, 'f'))));
  // 64 'f' digits give a number above the field prime, so it cannot be an x coordinate.
  EXPECT_FALSE(schnorr_verify(unhex32(std::string(64, 'f')), msg, *a));
}

TEST(KeyPairs, CopiesAreIndependentAndMovedFromIsWiped) {
  auto kp = KeyPair::generate();
  ASSERT_TRUE(kp.ok());
  // Copying leaves the source usable, as the comparisons with kp after the move show.
  KeyPair copy = *kp;
  EXPECT_EQ(copy.public_key(), kp->public_key());
  EXPECT_EQ(copy.public_key_hex(), hex_encode(kp->public_key()));
  KeyPair moved = std::move(copy);
  EXPECT_EQ(moved.public_key(), kp->public_key());
  const Bytes32 zeros{};
  // Reads the moved-from object on purpose: its secret must have been overwritten with zeros, not
  // merely abandoned.
  EXPECT_TRUE(constant_time_equal(copy.secret_key(), zeros));  // NOLINT(bugprone-use-after-move)
  const Bytes32 msg{};
  EXPECT_TRUE(schnorr_sign(moved, msg).ok());
}

TEST(Ecdh, GivesTheRawXCoordinateOnBothSides) {
  Bytes32 two{};
  two[31] = 2;
  Bytes32 three{};
  three[31] = 3;
  auto pub2 = public_key_from_secret(two);
  auto pub3 = public_key_from_secret(three);
  ASSERT_TRUE(pub2.ok() && pub3.ok());
  // Secret 2 with 3 * G and secret 3 with 2 * G both lead to 6 * G, so the two sides must agree.
  auto s1 = ecdh_x_only(two, *pub3);
  auto s2 = ecdh_x_only(three, *pub2);
  ASSERT_TRUE(s1.ok() && s2.ok());
  EXPECT_TRUE(constant_time_equal(*s1, *s2));
  // 6 * G: the plain x coordinate, not a hash of it.
  EXPECT_EQ(hex_encode(s1->span()), hex_encode(*public_key_from_secret(unhex32(std::string(63, '0') + "6"))));
  EXPECT_EQ(ecdh_x_only(Bytes32{}, *pub2).error(), "invalid secret key");
  EXPECT_EQ(ecdh_x_only(two, Bytes32{}).error(), "invalid public key");
}

// Gives each test a fresh conversation key between two random key pairs. A failed ASSERT in SetUp
// keeps the test body from running, so no test works with an unset key.
class Nip44 : public ::testing::Test {
 protected:
  void SetUp() override {
    auto a = KeyPair::generate();
    auto b = KeyPair::generate();
    ASSERT_TRUE(a.ok() && b.ok());
    auto k = nip44::conversation_key(a->secret_key(), b->public_key());
    ASSERT_TRUE(k.ok());
    key = *k;
  }
  nip44::ConversationKey key;
};

TEST_F(Nip44, RoundTripsAtTheLengthLimits) {
  // 1 and 65535 are the shortest and longest plaintexts allowed; 32 and 33 lie on either side of a
  // padding step, being padded to 32 and 64 bytes.
  for (std::size_t len : {std::size_t{1}, std::size_t{32}, std::size_t{33}, std::size_t{65535}}) {
    const std::string plain(len, 'x');
    auto payload = nip44::encrypt(plain, key);
    ASSERT_TRUE(payload.ok()) << payload.error();
    EXPECT_GE(payload->size(), nip44::kMinPayloadLength);
    EXPECT_LE(payload->size(), nip44::kMaxPayloadLength);
    auto back = nip44::decrypt(*payload, key);
    ASSERT_TRUE(back.ok()) << back.error();
    // Comparing inside EXPECT_TRUE keeps a failure from printing up to 65535 characters.
    EXPECT_TRUE(back->view() == plain);
  }
  // Fresh nonces: the same plaintext never gives the same payload twice.
  EXPECT_NE(*nip44::encrypt("same", key), *nip44::encrypt("same", key));
}

TEST_F(Nip44, RefusesTamperingBeforeDecrypting) {
  auto payload = nip44::encrypt("a pairing message", key);
  ASSERT_TRUE(payload.ok());
  auto data = *tavrin::encoding::base64_decode(*payload);
  // Flip one bit of the ciphertext, then one of the MAC.
  for (std::size_t at : {std::size_t{40}, data.size() - 1}) {
    auto bad = data;
    bad[at] ^= 0x01;
    EXPECT_EQ(nip44::decrypt(tavrin::encoding::base64_encode(bad), key).error(), "invalid MAC") << at;
  }
  // Another conversation key.
  Bytes32 other{};
  other[0] = 1;
  EXPECT_EQ(nip44::decrypt(*payload, other).error(), "invalid MAC");
  // Another version byte.
  auto v1 = data;
  // The error names the version, not the MAC, so the version byte is judged first.
  v1[0] = 1;
  EXPECT_EQ(nip44::decrypt(tavrin::encoding::base64_encode(v1), key).error(), "unknown encryption version 1");
  // Line breaks or missing padding are not base64 here.
  std::string broken = *payload;
  // The payload has 132 characters, so position 76 is inside it, and the added line break keeps
  // the length within the limits.
  broken.insert(76, "\n");
  EXPECT_EQ(nip44::decrypt(broken, key).error().rfind("invalid base64: ", 0), 0u);
}

TEST_F(Nip44, PayloadLengthLimits) {
  EXPECT_EQ(nip44::decrypt(std::string(131, 'A'), key).error(), "invalid payload length: 131");
  EXPECT_EQ(nip44::decrypt(std::string(87473, 'A'), key).error(), "invalid payload length: 87473");
  // 132 and 87472 characters pass the length check and fail later.
  EXPECT_EQ(nip44::decrypt(std::string(132, 'A'), key).error(), "unknown encryption version 0");
  // 87472 characters without padding decode to 87472 / 4 * 3 = 65604 bytes, one more than the
  // largest real payload of 65603. The first byte is 0 here as well, so the data length must be
  // checked before the version.
  EXPECT_EQ(nip44::decrypt(std::string(87472, 'A'), key).error(), "invalid data length: 65604");
  // One '#' plus 131 letters makes 132 characters, enough to pass the length check. The marker is
  // then refused before base64 decoding, with no version number in the text.
  EXPECT_EQ(nip44::decrypt("#" + std::string(131, 'A'), key).error(), "unknown encryption version");
}

TEST_F(Nip44, TextPlaintextMustBeUtf8) {
  // 0xff never occurs in UTF-8. Encryption and plain decryption handle raw bytes; only
  // decrypt_text adds the encoding check.
  const std::string bad = "ok \xff";
  auto payload = nip44::encrypt(bad, key);
  ASSERT_TRUE(payload.ok());
  EXPECT_TRUE(nip44::decrypt(*payload, key).ok());
  EXPECT_EQ(nip44::decrypt_text(*payload, key).error(), "invalid UTF-8 in plaintext");
  auto good = nip44::decrypt_text(*nip44::encrypt("gr\xc3\xbc\xc3\x9f", key), key);
  ASSERT_TRUE(good.ok());
  EXPECT_EQ(good->view(), "gr\xc3\xbc\xc3\x9f");
}

}  // namespace


namespace {

// The shared context is only read after it is set up: threads may sign and verify at once, and the
// first use may come from several threads together.
TEST(SharedContext, ThreadsSignAndVerifyAtOnce) {
  std::vector<std::thread> threads;
  std::atomic<int> failures{0};
  for (int t = 0; t < 8; ++t) {
    // t is captured by value because the loop changes it while threads run; failures is captured
    // by reference and outlives them thanks to the joins below.
    threads.emplace_back([&failures, t] {
      Bytes32 secret{};
      // The first byte is the most significant, so values 1 to 8 give distinct secrets that are
      // neither zero nor near the order.
      secret[0] = static_cast<std::uint8_t>(t + 1);
      auto kp = KeyPair::from_secret(secret);
      if (!kp) {
        ++failures;
        return;
      }
      for (int i = 0; i < 50; ++i) {
        Bytes32 msg{};
        msg[0] = static_cast<std::uint8_t>(i);
        auto sig = schnorr_sign(*kp, msg);
        if (!sig || !schnorr_verify(kp->public_key(), msg, *sig)) ++failures;
      }
    });
  }
  // Joining comes before the count is read, so all 8 * 50 rounds are included.
  for (auto& th : threads) th.join();
  EXPECT_EQ(failures.load(), 0);
}

}  // namespace
