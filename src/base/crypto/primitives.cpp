/*
 * Wraps OpenSSL's hashing, key derivation, stream cipher and random generator behind byte spans.
 * Failures take two routes: functions that return a bare digest or key abort through fatal(),
 * while those returning Result or Status report an error text. Both HKDF steps share hkdf(), which
 * selects its inputs by mode. Contexts are created per call and owned by unique_ptr, so early
 * returns free them; the algorithm objects are shared across calls.
 */
#include "base/crypto/primitives.hpp"

#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/kdf.h>
#include <openssl/rand.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

namespace tavrin::crypto {

namespace {

// Aborts because callers such as sha256() have no way to report failure and would otherwise return
// a digest that was never computed.
[[noreturn]] void fatal(const char* what) {
  std::fprintf(stderr, "fatal: OpenSSL %s failed\n", what);
  std::abort();
}

// Algorithm objects are fetched once; OpenSSL allows sharing them between threads.
EVP_MAC* hmac_algorithm() {
  // C++ runs the initialiser of a local static once even when several threads arrive together, so
  // no lock is needed. The object is kept until the process ends; the three functions below work
  // the same way.
  static EVP_MAC* mac = [] {
    EVP_MAC* m = EVP_MAC_fetch(nullptr, "HMAC", nullptr);
    if (m == nullptr) fatal("HMAC fetch");
    return m;
  }();
  return mac;
}

EVP_KDF* hkdf_algorithm() {
  static EVP_KDF* kdf = [] {
    EVP_KDF* k = EVP_KDF_fetch(nullptr, "HKDF", nullptr);
    if (k == nullptr) fatal("HKDF fetch");
    return k;
  }();
  return kdf;
}

EVP_CIPHER* chacha_algorithm() {
  static EVP_CIPHER* cipher = [] {
    EVP_CIPHER* c = EVP_CIPHER_fetch(nullptr, "ChaCha20", nullptr);
    if (c == nullptr) fatal("ChaCha20 fetch");
    return c;
  }();
  return cipher;
}

EVP_MD* sha256_algorithm() {
  static EVP_MD* md = [] {
    EVP_MD* m = EVP_MD_fetch(nullptr, "SHA256", nullptr);
    if (m == nullptr) fatal("SHA256 fetch");
    return m;
  }();
  return md;
}

struct MacCtxFree {
  void operator()(EVP_MAC_CTX* c) const { EVP_MAC_CTX_free(c); }
};
struct KdfCtxFree {
  void operator()(EVP_KDF_CTX* c) const { EVP_KDF_CTX_free(c); }
};
struct CipherCtxFree {
  void operator()(EVP_CIPHER_CTX* c) const { EVP_CIPHER_CTX_free(c); }
};

// OpenSSL wants non-const pointers in its parameter records; an empty span still needs a
// non-null address.
void* param_ptr(ByteSpan s) {
  static unsigned char empty = 0;
  return s.empty() ? &empty : const_cast<std::uint8_t*>(s.data());
}

enum class HkdfMode { ExtractOnly, ExpandOnly };

// Extract uses salt and ignores info; expand uses info and ignores salt. Returns false on failure
// and leaves it to the caller whether to abort or report.
bool hkdf(HkdfMode mode, ByteSpan key, ByteSpan salt, ByteSpan info, std::uint8_t* out, std::size_t length) {
  std::unique_ptr<EVP_KDF_CTX, KdfCtxFree> ctx(EVP_KDF_CTX_new(hkdf_algorithm()));
  if (!ctx) return false;
  // The parameter records store the addresses of m and digest, not copies, so both must live until
  // EVP_KDF_derive returns.
  int m = mode == HkdfMode::ExtractOnly ? EVP_KDF_HKDF_MODE_EXTRACT_ONLY : EVP_KDF_HKDF_MODE_EXPAND_ONLY;
  char digest[] = "SHA256";
  OSSL_PARAM params[6];
  std::size_t n = 0;
  params[n++] = OSSL_PARAM_construct_int(OSSL_KDF_PARAM_MODE, &m);
  // A size of 0 makes OpenSSL measure the string itself.
  params[n++] = OSSL_PARAM_construct_utf8_string(OSSL_KDF_PARAM_DIGEST, digest, 0);
  params[n++] = OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_KEY, param_ptr(key), key.size());
  if (mode == HkdfMode::ExtractOnly) {
    params[n++] = OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_SALT, param_ptr(salt), salt.size());
  } else {
    params[n++] = OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_INFO, param_ptr(info), info.size());
  }
  // OpenSSL reads the array up to this end marker. Four records and the marker fill five of the
  // six slots.
  params[n] = OSSL_PARAM_construct_end();
  return EVP_KDF_derive(ctx.get(), out, length, params) == 1;
}

}  // namespace

Bytes32 sha256(ByteSpan data) {
  Bytes32 out;
  unsigned int len = 0;
  if (EVP_Digest(data.data(), data.size(), out.data(), &len, sha256_algorithm(), nullptr) != 1 || len != 32) {
    fatal("SHA-256");
  }
  return out;
}

Bytes32 hmac_sha256(ByteSpan key, std::initializer_list<ByteSpan> parts) {
  std::unique_ptr<EVP_MAC_CTX, MacCtxFree> ctx(EVP_MAC_CTX_new(hmac_algorithm()));
  if (!ctx) fatal("HMAC context");
  char digest[] = "SHA256";
  OSSL_PARAM params[] = {OSSL_PARAM_construct_utf8_string(OSSL_MAC_PARAM_DIGEST, digest, 0), OSSL_PARAM_construct_end()};
  static const unsigned char empty_key = 0;
  // A null key would mean that no key is given, so an empty key is passed as a real address with
  // length 0.
  if (EVP_MAC_init(ctx.get(), key.empty() ? &empty_key : key.data(), key.size(), params) != 1) fatal("HMAC init");
  // Feeding the parts one after another gives the MAC of their concatenation without joining them
  // in memory. The boundaries leave no trace: "ab", "c" and "a", "bc" give the same result.
  for (ByteSpan p : parts) {
    if (!p.empty() && EVP_MAC_update(ctx.get(), p.data(), p.size()) != 1) fatal("HMAC update");
  }
  Bytes32 out;
  std::size_t len = 0;
  if (EVP_MAC_final(ctx.get(), out.data(), &len, out.size()) != 1 || len != 32) fatal("HMAC final");
  return out;
}

Secret32 hkdf_sha256_extract(ByteSpan salt, ByteSpan ikm) {
  Secret32 out;
  if (!hkdf(HkdfMode::ExtractOnly, ikm, salt, {}, out.data(), out.size())) fatal("HKDF extract");
  return out;
}

Result<SecretBytes> hkdf_sha256_expand(ByteSpan prk, ByteSpan info, std::size_t length) {
  // HKDF numbers its 32-byte blocks with a single byte starting at 1, so 255 * 32 = 8160 bytes is
  // the most it can produce.
  if (length == 0 || length > 255 * 32) return err("hkdf: invalid output length " + std::to_string(length));
  if (prk.size() < 32) return err("hkdf: pseudorandom key shorter than 32 bytes");
  SecretBytes out(length);
  if (!hkdf(HkdfMode::ExpandOnly, prk, {}, info, out.data(), length)) return err("hkdf: key derivation failed");
  return out;
}

Result<SecretBytes> hkdf_sha256(ByteSpan salt, ByteSpan ikm, ByteSpan info, std::size_t length) {
  Secret32 prk = hkdf_sha256_extract(salt, ikm);
  return hkdf_sha256_expand(prk, info, length);
}

Status chacha20(std::span<const std::uint8_t, 32> key, std::span<const std::uint8_t, 12> nonce, ByteSpan in,
                std::span<std::uint8_t> out) {
  if (out.size() != in.size()) return err("chacha20: output length differs from input length");
  if (in.empty()) return {};
  // OpenSSL's IV is the 32-bit block counter (little-endian) followed by the 96-bit nonce.
  SecretArray<16> iv;
  // Nonce bytes 0 to 11 land in iv[4] to iv[15]. The counter bytes iv[0] to iv[3] are not written
  // here and keep what SecretArray gives them at construction.
  for (std::size_t i = 0; i < 12; ++i) iv[4 + i] = nonce[i];
  std::unique_ptr<EVP_CIPHER_CTX, CipherCtxFree> ctx(EVP_CIPHER_CTX_new());
  if (!ctx) return err("chacha20: no cipher context");
  if (EVP_EncryptInit_ex2(ctx.get(), chacha_algorithm(), key.data(), iv.data(), nullptr) != 1) {
    return err("chacha20: cipher set-up failed");
  }
  // EVP_EncryptUpdate takes an int length: go in slices.
  std::size_t done = 0;
  while (done < in.size()) {
    // 1u << 30 fits an int. The context carries the keystream position from one slice to the next,
    // so the output equals that of a single pass.
    const std::size_t chunk = std::min<std::size_t>(in.size() - done, 1u << 30);
    int len = 0;
    if (EVP_EncryptUpdate(ctx.get(), out.data() + done, &len, in.data() + done, static_cast<int>(chunk)) != 1 ||
        static_cast<std::size_t>(len) != chunk) {
      return err("chacha20: cipher failed");
    }
    done += chunk;
  }
  return {};
}

bool constant_time_equal(ByteSpan a, ByteSpan b) {
  // Only the contents are compared in constant time; differing lengths return at once, so a length
  // must not itself be secret.
  if (a.size() != b.size()) return false;
  if (a.empty()) return true;
  return CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

Status random_bytes(std::span<std::uint8_t> out) {
  std::size_t done = 0;
  while (done < out.size()) {
    const std::size_t chunk = std::min<std::size_t>(out.size() - done, 1u << 30);
    // RAND_bytes takes an int length too, hence the slices. After a failure out may be partly
    // filled, and the caller must discard it, as random_secret32() does.
    if (RAND_bytes(out.data() + done, static_cast<int>(chunk)) != 1) return err("random generator failed");
    done += chunk;
  }
  return {};
}

Result<Secret32> random_secret32() {
  Secret32 out;
  if (auto st = random_bytes(out.span()); !st) return std::move(st).take_error();
  return out;
}

}  // namespace tavrin::crypto
