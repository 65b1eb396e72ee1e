/*
 * Checks the hash, MAC, key derivation, stream cipher, comparison and random helpers against
 * published answers and at their limits. Expected values are written as hex, so results are
 * encoded before comparing and inputs are decoded by a small local helper. Functions that can fail
 * have their result tested before its value is read.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/crypto/primitives.hpp"
#include "base/encoding/hex.hpp"

namespace {

using namespace tavrin::crypto;
using tavrin::encoding::hex_encode;

// Dereferences the decoder's result without a check, so callers must pass valid hex.
std::vector<std::uint8_t> unhex(std::string_view hex) { return *tavrin::encoding::hex_decode(hex); }

TEST(Sha256, KnownDigests) {
  EXPECT_EQ(hex_encode(sha256(std::string_view(""))), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(hex_encode(sha256(std::string_view("abc"))), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

TEST(HmacSha256, Rfc4231AndParts) {
  const auto key = as_bytes("Jefe");
  const auto expected = "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843";
  EXPECT_EQ(hex_encode(hmac_sha256(key, as_bytes("what do ya want for nothing?"))), expected);
  // The same message given in pieces, one of them empty.
  EXPECT_EQ(hex_encode(hmac_sha256(key, {as_bytes("what do ya"), as_bytes(""), as_bytes(" want for nothing?")})), expected);
}

TEST(HkdfSha256, Rfc5869Cases) {
  const std::vector<std::uint8_t> ikm(22, 0x0b);
  // Test case 1.
  const auto salt = unhex("000102030405060708090a0b0c");
  const auto info = unhex("f0f1f2f3f4f5f6f7f8f9");
  EXPECT_EQ(hex_encode(hkdf_sha256_extract(salt, ikm).span()),
            "077709362c2e32df0ddc3f0dc47bba6390b6c73bb50f9c3122ec844ad7c2b3e5");
  // 42 bytes need two 32-byte HMAC blocks, with the second cut to 10 bytes, so this covers both
  // chaining and truncation.
  auto okm = hkdf_sha256(salt, ikm, info, 42);
  ASSERT_TRUE(okm.ok()) << okm.error();
  EXPECT_EQ(hex_encode(okm->span()),
            "3cb25f25faacd57a90434f64d0362f2a2d2d0a90cf1a5a4c5db02d56ecc4c5bf34007208d5b887185865");
  // Test case 3: empty salt and info.
  EXPECT_EQ(hex_encode(hkdf_sha256_extract({}, ikm).span()),
            "19ef24a32c717b167f33a91d6f648bdf96596776afdb6377ac434c1c293ccb04");
  // Reuses okm and the same key material as the first case; only salt and info differ.
  okm = hkdf_sha256({}, ikm, {}, 42);
  ASSERT_TRUE(okm.ok()) << okm.error();
  EXPECT_EQ(hex_encode(okm->span()),
            "8da4e775a563c18f715f802a063c5a31b8a11f5c5ee1879ec3454e5f3c738d2d9d201395faa4b61a96c8");
  // An empty salt is the same as 32 zero bytes.
  const std::vector<std::uint8_t> zeros(32, 0);
  EXPECT_TRUE(hkdf_sha256_extract({}, ikm).span().size() == 32);
  // HMAC pads short keys with zeros up to its block size, so an absent salt and 32 zero bytes give
  // the same extract.
  EXPECT_EQ(hex_encode(hkdf_sha256_extract(zeros, ikm).span()), hex_encode(hkdf_sha256_extract({}, ikm).span()));
}

TEST(HkdfSha256, RefusesImpossibleLengths) {
  const std::vector<std::uint8_t> prk(32, 1);
  EXPECT_EQ(hkdf_sha256_expand(prk, {}, 0).error(), "hkdf: invalid output length 0");
  // HKDF can yield at most 255 blocks of 32 bytes, 255 * 32 = 8160. That length is accepted below
  // and one more is refused.
  EXPECT_EQ(hkdf_sha256_expand(prk, {}, 8161).error(), "hkdf: invalid output length 8161");
  EXPECT_TRUE(hkdf_sha256_expand(prk, {}, 8160).ok());
}

TEST(ChaCha20, StartsAtBlockZeroAndRoundTrips) {
  // RFC 8439 appendix A.1, test vector 1: all-zero key and nonce, block counter 0.
  const std::array<std::uint8_t, 32> key{};
  const std::array<std::uint8_t, 12> nonce{};
  std::vector<std::uint8_t> block(64, 0);
  // Input and output are the same buffer, so in-place use has to work. XOR with zero input leaves
  // the bare keystream to compare.
  ASSERT_TRUE(chacha20(key, nonce, block, block).ok());
  EXPECT_EQ(hex_encode(block),
            "76b8e0ada0f13d90405d6ae55386bd28bdd219b8a08ded1aa836efcc8b770dc7"
            "da41597c5157488d7724e03fb8d84a376a43b8f41518a11cc387b669b2ee6586");
  // RFC 8439 section 2.4.2 uses counter 1: its ciphertext is our output from the 65th byte on.
  const auto k = unhex("000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f");
  const auto n = unhex("000000000000004a00000000");
  const std::string text =
      "Ladies and Gentlemen of the class of '99: If I could offer you only one tip for the future, sunscreen would be it.";
  // 64 zero bytes use up block 0, so the text starts exactly at block 1, where the published
  // example begins.
  std::vector<std::uint8_t> in(64, 0);
  in.insert(in.end(), text.begin(), text.end());
  std::vector<std::uint8_t> out(in.size());
  ASSERT_TRUE(chacha20(std::span<const std::uint8_t, 32>(k.data(), 32), std::span<const std::uint8_t, 12>(n.data(), 12), in, out).ok());
  // Skips the 64 filler bytes and compares the first 16 ciphertext bytes.
  EXPECT_EQ(hex_encode(std::span<const std::uint8_t>(out).subspan(64, 16)), "6e2e359a2568f98041ba0728dd0d6981");
  std::vector<std::uint8_t> back(out.size());
  // Encryption and decryption are the same XOR, so a second pass over the output must restore the
  // input, filler included.
  ASSERT_TRUE(chacha20(std::span<const std::uint8_t, 32>(k.data(), 32), std::span<const std::uint8_t, 12>(n.data(), 12), out, back).ok());
  EXPECT_EQ(back, in);
  std::vector<std::uint8_t> short_out(3);
  // An output shorter than the input is reported as an error: 3 bytes cannot hold the 64 filler
  // bytes and the text.
  EXPECT_FALSE(chacha20(key, nonce, in, short_out).ok());
}

TEST(ConstantTimeEqual, ComparesAllBytes) {
  std::array<std::uint8_t, 32> a{}, b{};
  // Places the only difference in the last byte, which a comparison that stops too early would
  // miss.
  a[31] = 1;
  EXPECT_FALSE(constant_time_equal(a, b));
  b[31] = 1;
  EXPECT_TRUE(constant_time_equal(a, b));
  EXPECT_TRUE(constant_time_equal(a, a));
  // The first 31 bytes agree, so only the length difference can make this false.
  EXPECT_FALSE(constant_time_equal(a, std::span<const std::uint8_t>(b).first(31)));
  EXPECT_TRUE(constant_time_equal({}, {}));
}

TEST(RandomBytes, FillsTheBuffer) {
  auto a = random_secret32();
  auto b = random_secret32();
  ASSERT_TRUE(a.ok() && b.ok());
  // Two independent 32-byte draws coincide with a chance of 1 in 2^256, so equality would mean
  // that the buffers were not randomly filled.
  EXPECT_FALSE(constant_time_equal(*a, *b));
}

}  // namespace
