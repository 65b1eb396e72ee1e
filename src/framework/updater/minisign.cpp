/*
 * Reads minisign public keys and signature files and checks Ed25519 signatures with OpenSSL. The
 * parsers first undo an optional outer base64, split the text into lines and decode these to
 * blocks of exact size, from which the key id, key and signatures are copied at fixed offsets.
 * verify then compares key ids and checks two signatures: one over the package bytes, one over the
 * first signature and the trusted comment. For a prehashed signature the caller feeds the package
 * through Blake2b512 and gives verify the digest. Bad input comes back as an error, while a
 * failing digest operation in OpenSSL ends the process.
 */
#include "framework/updater/minisign.hpp"

#include <openssl/evp.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "base/common/text.hpp"
#include "base/encoding/base64.hpp"

namespace tavrin::fw::updater {
namespace {

constexpr std::string_view kUntrusted = "untrusted comment:";
// Ends with a space, unlike the prefix above: what follows it is the signed text, so a blank too
// many or too few would break the global signature.
constexpr std::string_view kTrusted = "trusted comment: ";

// Lines without their "\n" or "\r\n" ends.
std::vector<std::string_view> lines_of(std::string_view input) {
  // The views point into the input, which must outlive them. "a\r\nb\n" gives "a" and "b"; the
  // final line end adds no empty line.
  std::vector<std::string_view> out;
  while (!input.empty()) {
    auto nl = input.find('\n');
    std::string_view line = input.substr(0, nl);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    out.push_back(line);
    if (nl == std::string_view::npos) break;
    input.remove_prefix(nl + 1);
  }
  return out;
}

// A text given either as it is or as the base64 of itself: the decoded form when it decodes to
// something that starts with an untrusted comment.
std::string unwrap_base64(std::string_view input) {
  input = text::trim_ascii_ws(input);
  if (input.rfind(kUntrusted, 0) == 0) return std::string(input);
  // A bare key line is valid base64 as well, but its bytes do not start with the comment, so it is
  // returned unchanged.
  if (auto bytes = encoding::base64_decode(input); bytes) {
    std::string decoded(bytes->begin(), bytes->end());
    if (decoded.rfind(kUntrusted, 0) == 0) return decoded;
  }
  return std::string(input);
}

// The exact size is what makes the fixed offsets in the callers valid. A key of 40 bytes fails
// with "the public key has 40 bytes, expected 42".
Result<std::vector<std::uint8_t>> decode_line(std::string_view line, std::size_t size, const char* what) {
  auto bytes = encoding::base64_decode(text::trim_ascii_ws(line));
  if (!bytes) return err(std::string(what) + " is not valid base64 (" + bytes.error() + ")");
  if (bytes->size() != size) {
    return err(std::string(what) + " has " + std::to_string(bytes->size()) + " bytes, expected " + std::to_string(size));
  }
  return std::move(*bytes);
}

struct PkeyFree {
  void operator()(EVP_PKEY* p) const { EVP_PKEY_free(p); }
};
struct MdCtxFree {
  void operator()(EVP_MD_CTX* c) const { EVP_MD_CTX_free(c); }
};

// For failures that say nothing about the input. Without a digest or a context there is no verdict
// to return, so the process stops.
[[noreturn]] void fatal(const char* what) {
  std::fprintf(stderr, "fatal: OpenSSL %s failed\n", what);
  std::abort();
}

// True when `sig` is a valid Ed25519 signature of `message` under `key`.
bool ed25519_verify(const std::array<std::uint8_t, 32>& key, const std::array<std::uint8_t, 64>& sig, ByteSpan message) {
  std::unique_ptr<EVP_PKEY, PkeyFree> pkey(EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, key.data(), key.size()));
  if (!pkey) return false;
  std::unique_ptr<EVP_MD_CTX, MdCtxFree> ctx(EVP_MD_CTX_new());
  if (!ctx) fatal("EVP_MD_CTX_new");
  // No digest is named because Ed25519 does its own hashing; it also takes the message in one
  // call, not in pieces.
  if (EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, pkey.get()) != 1) return false;
  // Compared with 1 because a mismatch gives 0 and other failures may give negative values, which
  // would count as true in a plain test.
  return EVP_DigestVerify(ctx.get(), sig.data(), sig.size(), message.data(), message.size()) == 1;
}

}  // namespace

// Accepts a whole key file, its base64 form, or the key line alone.
Result<PublicKey> parse_public_key(std::string_view input) {
  std::string file = unwrap_base64(input);
  auto lines = lines_of(file);
  std::string_view key_line;
  if (file.rfind(kUntrusted, 0) == 0) {
    if (lines.size() < 2 || text::trim_ascii_ws(lines[1]).empty()) return err("the public key file has no key line");
    key_line = lines[1];
  } else {
    key_line = file;
  }
  // 42 bytes are 2 of algorithm, 8 of key id and 32 of key, hence the offsets 2 and 10 below.
  auto bytes = decode_line(key_line, 42, "the public key");
  if (!bytes) return err(bytes.error());
  if ((*bytes)[0] != 'E' || (*bytes)[1] != 'd') return err("the public key is not an Ed25519 minisign key");
  PublicKey k;
  std::memcpy(k.key_id.data(), bytes->data() + 2, 8);
  std::memcpy(k.key.data(), bytes->data() + 10, 32);
  return k;
}

Result<Signature> parse_signature(std::string_view input) {
  std::string file = unwrap_base64(input);
  if (file.rfind(kUntrusted, 0) != 0) return err("the signature is not a minisign signature file");
  auto lines = lines_of(file);
  if (lines.size() < 4) return err("the signature file is incomplete");
  // 74 bytes are 2 of algorithm, 8 of key id and 64 of signature.
  auto sig = decode_line(lines[1], 74, "the signature line");
  if (!sig) return err(sig.error());
  Signature s;
  std::string alg(sig->begin(), sig->begin() + 2);
  // The two spellings differ only in case: "ED" signs the BLAKE2b-512 digest of the file, "Ed" the
  // file itself.
  if (alg == "ED") {
    s.prehashed = true;
  } else if (alg != "Ed") {
    return err("unsupported signature algorithm \"" + alg + "\"");
  }
  std::memcpy(s.key_id.data(), sig->data() + 2, 8);
  std::memcpy(s.signature.data(), sig->data() + 10, 64);
  if (lines[2].rfind(kTrusted, 0) != 0) return err("the signature file has no trusted comment");
  s.trusted_comment = std::string(lines[2].substr(kTrusted.size()));
  auto global = decode_line(lines[3], 64, "the global signature");
  if (!global) return err(global.error());
  std::memcpy(s.global_signature.data(), global->data(), 64);
  return s;
}

std::string key_id_text(const KeyId& id) {
  static const char* kHex = "0123456789ABCDEF";
  std::string out;
  // From the last byte to the first, since the id is a little-endian number: the bytes 01 02 03 04
  // 05 06 07 08 print as "0807060504030201".
  for (int i = 7; i >= 0; --i) {
    out.push_back(kHex[id[static_cast<size_t>(i)] >> 4]);
    out.push_back(kHex[id[static_cast<size_t>(i)] & 15]);
  }
  return out;
}

struct Blake2b512::Impl {
  std::unique_ptr<EVP_MD_CTX, MdCtxFree> ctx;
};

Blake2b512::Blake2b512() : impl_(std::make_unique<Impl>()) {
  impl_->ctx.reset(EVP_MD_CTX_new());
  if (!impl_->ctx || EVP_DigestInit_ex(impl_->ctx.get(), EVP_blake2b512(), nullptr) != 1) fatal("BLAKE2b-512 init");
}

// Defined after Impl, because destroying impl_ needs the complete type.
Blake2b512::~Blake2b512() = default;

void Blake2b512::update(ByteSpan chunk) {
  if (EVP_DigestUpdate(impl_->ctx.get(), chunk.data(), chunk.size()) != 1) fatal("BLAKE2b-512 update");
}

// Ends the computation; the object takes no further update afterwards.
std::array<std::uint8_t, 64> Blake2b512::finish() {
  std::array<std::uint8_t, 64> out{};
  unsigned int n = 0;
  if (EVP_DigestFinal_ex(impl_->ctx.get(), out.data(), &n) != 1 || n != out.size()) fatal("BLAKE2b-512 final");
  return out;
}

// Does not look at sig.prehashed, so signed_bytes must already be what was signed: the 64 bytes of
// Blake2b512::finish when it is set, otherwise the whole file.
Status verify(const PublicKey& key, const Signature& sig, ByteSpan signed_bytes) {
  // Comes first so that a package signed with another key is reported as that, with both ids, and
  // not as a damaged one.
  if (sig.key_id != key.key_id) {
    return err("the package was signed with key " + key_id_text(sig.key_id) + ", not with the updater key " +
               key_id_text(key.key_id));
  }
  if (!ed25519_verify(key.key, sig.signature, signed_bytes)) return err("the signature does not match the package");
  // The global signature covers the 64 signature bytes followed directly by the comment text
  // without its prefix. This ties the comment to this one signature, so a comment taken from
  // another file fails.
  std::vector<std::uint8_t> global(sig.signature.begin(), sig.signature.end());
  global.insert(global.end(), sig.trusted_comment.begin(), sig.trusted_comment.end());
  if (!ed25519_verify(key.key, sig.global_signature, global)) {
    return err("the trusted comment does not match its signature");
  }
  return {};
}

}  // namespace tavrin::fw::updater
