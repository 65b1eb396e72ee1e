/*
 * Turns plaintext into an authenticated base64 payload and back. conversation_key() derives one
 * key per key pair, and message_keys() combines it with a nonce into the keys for a single
 * message. encrypt() pads, enciphers, then computes the MAC over nonce and ciphertext; decrypt()
 * checks sizes, version and MAC before it deciphers and unpads. The byte layout is version, nonce,
 * ciphertext, MAC, and both directions must agree on it.
 */
#include "base/crypto/nip44.hpp"

#include <vector>

#include "base/common/text.hpp"
#include "base/crypto/secp256k1.hpp"
#include "base/encoding/base64.hpp"

namespace tavrin::crypto::nip44 {

namespace {

constexpr std::string_view kSalt = "nip44-v2";
constexpr std::size_t kNonceSize = 32;
constexpr std::size_t kMacSize = 32;
// The 2 is the length prefix and the 32 after it the smallest padded length. The maximum uses
// 65536, which is calc_padded_len(65535).
constexpr std::size_t kMinDataLength = 1 + kNonceSize + 2 + 32 + kMacSize;              // 99
constexpr std::size_t kMaxDataLength = 1 + kNonceSize + 2 + 65536 + kMacSize;           // 65603

Result<SecretBytes> pad(ByteSpan plaintext) {
  if (plaintext.size() < kMinPlaintextLength || plaintext.size() > kMaxPlaintextLength) {
    return err("invalid plaintext length: " + std::to_string(plaintext.size()));
  }
  SecretBytes out(2 + calc_padded_len(plaintext.size()));  // zero-filled
  // The length prefix is big-endian: 300 bytes are stored as 01 2C. Two bytes suffice because the
  // check above caps the length at 65535.
  out[0] = static_cast<std::uint8_t>(plaintext.size() >> 8);
  out[1] = static_cast<std::uint8_t>(plaintext.size() & 0xFF);
  std::copy(plaintext.begin(), plaintext.end(), out.begin() + 2);
  return out;
}

Result<SecretBytes> unpad(const SecretBytes& padded) {
  if (padded.size() < 2) return err("invalid padding");
  const std::size_t len = (std::size_t{padded[0]} << 8) | padded[1];
  // Checked before the view is cut out below, so a false length cannot reach past the buffer.
  if (len < kMinPlaintextLength || 2 + len > padded.size()) return err("invalid padding");
  // The size must be exactly what pad() would have produced: a stored length of 33 needs 2 + 64 =
  // 66 bytes.
  if (padded.size() != 2 + calc_padded_len(len)) return err("invalid padding");
  return SecretBytes(padded.data() + 2, len);
}

}  // namespace

Result<ConversationKey> conversation_key(KeySpan secret_key, KeySpan public_key) {
  auto shared = ecdh_x_only(secret_key, public_key);
  if (!shared) return std::move(shared).take_error();
  return hkdf_sha256_extract(as_bytes(kSalt), *shared);
}

MessageKeys message_keys(KeySpan conversation_key, std::span<const std::uint8_t, 32> nonce) {
  // The nonce enters as the HKDF info input, so the same conversation key and nonce give the same
  // three keys again. A nonce must therefore not be reused for another message.
  auto okm = hkdf_sha256_expand(conversation_key, nonce, 76);
  // A 32-byte key and a length of 76 are always accepted.
  const SecretBytes& k = *okm;
  MessageKeys keys;
  // The 76 bytes are split in a fixed order: 0 to 31 cipher key, 32 to 43 cipher nonce, 44 to 75
  // MAC key. Changing it breaks compatibility with existing payloads.
  std::copy(k.begin(), k.begin() + 32, keys.chacha_key.data());
  std::copy(k.begin() + 32, k.begin() + 44, keys.chacha_nonce.data());
  std::copy(k.begin() + 44, k.begin() + 76, keys.hmac_key.data());
  return keys;
}

std::size_t calc_padded_len(std::size_t unpadded_len) {
  if (unpadded_len <= 32) return 32;
  // The next power of two above unpadded_len - 1.
  std::size_t next_power = 1;
  while (next_power <= unpadded_len - 1) next_power <<= 1;
  // Rounds up to a multiple of chunk, which grows with the message. For 300, next_power is 512 and
  // chunk 64, so 299 / 64 + 1 = 5 chunks give 320.
  const std::size_t chunk = next_power <= 256 ? 32 : next_power / 8;
  return chunk * ((unpadded_len - 1) / chunk + 1);
}

Result<std::string> encrypt(ByteSpan plaintext, KeySpan conversation_key,
                            std::optional<std::span<const std::uint8_t, 32>> nonce) {
  std::array<std::uint8_t, kNonceSize> n;
  if (nonce) {
    std::copy(nonce->begin(), nonce->end(), n.begin());
  } else if (auto st = random_bytes(n); !st) {
    return std::move(st).take_error();
  }
  auto padded = pad(plaintext);
  if (!padded) return std::move(padded).take_error();
  const MessageKeys keys = message_keys(conversation_key, n);

  // version, nonce, ciphertext, MAC
  std::vector<std::uint8_t> data(1 + kNonceSize + padded->size() + kMacSize);
  data[0] = kVersion;
  std::copy(n.begin(), n.end(), data.begin() + 1);
  std::span<std::uint8_t> ciphertext(data.data() + 1 + kNonceSize, padded->size());
  if (auto st = chacha20(keys.chacha_key, keys.chacha_nonce, *padded, ciphertext); !st) {
    return std::move(st).take_error();
  }
  // decrypt() must feed the nonce and ciphertext in this same order, or the MACs differ.
  const Bytes32 mac = hmac_sha256(keys.hmac_key, {ByteSpan(n), ByteSpan(ciphertext)});
  std::copy(mac.begin(), mac.end(), data.end() - kMacSize);
  return encoding::base64_encode(data);
}

Result<SecretBytes> decrypt(std::string_view payload, KeySpan conversation_key) {
  const std::size_t plen = payload.size();
  if (plen < kMinPayloadLength || plen > kMaxPayloadLength) {
    return err("invalid payload length: " + std::to_string(plen));
  }
  // '#' is not a base64 character, so this test must come before decoding to report a version
  // problem instead of a base64 error.
  if (payload[0] == '#') return err("unknown encryption version");
  auto data = encoding::base64_decode(payload);
  if (!data) return err("invalid base64: " + data.error());
  const std::size_t dlen = data->size();
  // The lower bound also keeps the subtraction for the ciphertext size below from wrapping around.
  if (dlen < kMinDataLength || dlen > kMaxDataLength) return err("invalid data length: " + std::to_string(dlen));
  if ((*data)[0] != kVersion) return err("unknown encryption version " + std::to_string((*data)[0]));

  std::span<const std::uint8_t, kNonceSize> nonce(data->data() + 1, kNonceSize);
  ByteSpan ciphertext(data->data() + 1 + kNonceSize, dlen - 1 - kNonceSize - kMacSize);
  ByteSpan mac(data->data() + dlen - kMacSize, kMacSize);

  const MessageKeys keys = message_keys(conversation_key, nonce);
  const Bytes32 expected = hmac_sha256(keys.hmac_key, {ByteSpan(nonce), ciphertext});
  // A wrong conversation key ends here too, since it yields a different hmac_key.
  if (!constant_time_equal(expected, mac)) return err("invalid MAC");

  SecretBytes padded(ciphertext.size());
  // ChaCha20 XORs the data with a keystream, so applying the same operation again restores the
  // padded text.
  if (auto st = chacha20(keys.chacha_key, keys.chacha_nonce, ciphertext, padded.span()); !st) {
    return std::move(st).take_error();
  }
  return unpad(padded);
}

Result<SecretString> decrypt_text(std::string_view payload, KeySpan conversation_key) {
  auto plain = decrypt(payload, conversation_key);
  if (!plain) return std::move(plain).take_error();
  if (!text::is_valid_utf8(plain->view())) return err("invalid UTF-8 in plaintext");
  return SecretString(plain->view());
}

}  // namespace tavrin::crypto::nip44
