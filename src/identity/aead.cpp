/*
 * Encrypts and decrypts byte strings with ChaCha20-Poly1305 through OpenSSL's EVP interface. The
 * two operations mirror each other: one appends the tag to the ciphertext, the other splits it off
 * again and releases the plaintext only once the tag has matched. Each call makes its own cipher
 * context, so calls share no state.
 */
#include "identity/aead.hpp"

#include <openssl/evp.h>

#include <climits>
#include <memory>

namespace tavrin::identity::aead {
namespace {

struct CtxFree {
  void operator()(EVP_CIPHER_CTX* c) const { EVP_CIPHER_CTX_free(c); }
};
using Ctx = std::unique_ptr<EVP_CIPHER_CTX, CtxFree>;

// EVP takes lengths as int; a larger size_t would be narrowed to a wrong or negative length by the
// casts below.
bool fits_int(std::size_t n) { return n <= static_cast<std::size_t>(INT_MAX); }

}  // namespace

Result<std::vector<std::uint8_t>> seal(Key key, Nonce nonce, Bytes aad, Bytes plaintext) {
  if (!fits_int(aad.size()) || !fits_int(plaintext.size())) return err("input too long");
  Ctx ctx(EVP_CIPHER_CTX_new());
  if (!ctx) return err("cipher unavailable");
  std::vector<std::uint8_t> out(plaintext.size() + kTagSize);
  int len = 0;
  // Associated data goes in before the text, with a null output because it is authenticated but
  // not encrypted. The ciphertext is as long as the plaintext, so the tag starts at
  // plaintext.size(): a 32-byte secret gives 48 bytes.
  if (EVP_EncryptInit_ex(ctx.get(), EVP_chacha20_poly1305(), nullptr, key.data(), nonce.data()) != 1 ||
      (!aad.empty() && EVP_EncryptUpdate(ctx.get(), nullptr, &len, aad.data(), static_cast<int>(aad.size())) != 1) ||
      EVP_EncryptUpdate(ctx.get(), out.data(), &len, plaintext.data(), static_cast<int>(plaintext.size())) != 1 ||
      EVP_EncryptFinal_ex(ctx.get(), out.data() + len, &len) != 1 ||
      EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_AEAD_GET_TAG, static_cast<int>(kTagSize),
                          out.data() + plaintext.size()) != 1) {
    return err("encryption failed");
  }
  return out;
}

Result<SecretBytes> open(Key key, Nonce nonce, Bytes aad, Bytes box) {
  // Must come before the subtraction below, which would wrap around for a box shorter than its
  // tag.
  if (box.size() < kTagSize) return err("authentication failed");
  if (!fits_int(aad.size()) || !fits_int(box.size())) return err("input too long");
  const std::size_t n = box.size() - kTagSize;
  Ctx ctx(EVP_CIPHER_CTX_new());
  if (!ctx) return err("cipher unavailable");
  SecretBytes out(n);
  std::array<std::uint8_t, kTagSize> tag{};
  std::copy(box.begin() + static_cast<std::ptrdiff_t>(n), box.end(), tag.begin());
  int len = 0;
  // The tag is compared in the final step, so it has to be set before that. Until then `out` holds
  // unverified plaintext, which is dropped on failure.
  if (EVP_DecryptInit_ex(ctx.get(), EVP_chacha20_poly1305(), nullptr, key.data(), nonce.data()) != 1 ||
      (!aad.empty() && EVP_DecryptUpdate(ctx.get(), nullptr, &len, aad.data(), static_cast<int>(aad.size())) != 1) ||
      EVP_DecryptUpdate(ctx.get(), out.data(), &len, box.data(), static_cast<int>(n)) != 1 ||
      EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_AEAD_SET_TAG, static_cast<int>(kTagSize), tag.data()) != 1 ||
      EVP_DecryptFinal_ex(ctx.get(), out.data() + len, &len) != 1) {
    return err("authentication failed");
  }
  return out;
}

}  // namespace tavrin::identity::aead
