/*
 * Wipes, assigns and compares the secret buffers. Each assignment clears the target before taking
 * the new contents, so the old secret is zeroed even when the vector keeps its block.
 */
#include "base/secret/secret.hpp"

#include <openssl/crypto.h>

namespace tavrin::secret {

void wipe(void* data, std::size_t n) noexcept {
  if (data != nullptr && n != 0) OPENSSL_cleanse(data, n);
}

namespace {

template <class V>
void wipe_capacity(V& v) noexcept {
  // Capacity rather than size, since bytes past the end may remain from a longer earlier value.
  wipe(v.data(), v.capacity() * sizeof(typename V::value_type));
}

}  // namespace

SecretBytes& SecretBytes::operator=(const SecretBytes& o) {
  if (this != &o) {
    clear();
    // The copy may reuse the block: without the clear, 16 bytes written over an old 32 would leave
    // the last 16 in memory.
    v_ = o.v_;
  }
  return *this;
}

SecretBytes& SecretBytes::operator=(SecretBytes&& o) noexcept {
  if (this != &o) {
    clear();
    v_ = std::move(o.v_);  // the old block goes back through the wiping allocator
    // A moved-from vector is only promised to be valid, so this makes the source empty.
    o.v_.clear();
  }
  return *this;
}

void SecretBytes::clear() noexcept {
  wipe_capacity(v_);
  v_.clear();
}

bool SecretBytes::equals(std::span<const std::uint8_t> other) const noexcept {
  if (other.size() != v_.size()) return false;
  if (v_.empty()) return true;
  return CRYPTO_memcmp(v_.data(), other.data(), v_.size()) == 0;
}

SecretString& SecretString::operator=(const SecretString& o) {
  if (this != &o) {
    clear();
    v_ = o.v_;
  }
  return *this;
}

SecretString& SecretString::operator=(SecretString&& o) noexcept {
  if (this != &o) {
    clear();
    v_ = std::move(o.v_);
    o.v_.clear();
  }
  return *this;
}

void SecretString::clear() noexcept {
  wipe_capacity(v_);
  v_.clear();
}

bool SecretString::equals(std::string_view other) const noexcept {
  if (other.size() != v_.size()) return false;
  if (v_.empty()) return true;
  return CRYPTO_memcmp(v_.data(), other.data(), v_.size()) == 0;
}

}  // namespace tavrin::secret
