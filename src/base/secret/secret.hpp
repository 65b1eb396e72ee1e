#pragma once
// Buffers for secret material (keys, shared secrets, plaintexts, credentials).
//
// Every buffer here overwrites its whole allocation with zeros before the memory goes back to the
// allocator: when the value is destroyed, when it grows (the old block is wiped after its bytes
// have been moved) and when it is assigned over. There is no small-buffer optimisation, so no
// copy of a secret is ever left inside the object itself.
#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <new>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tavrin::secret {

// Overwrites n bytes with zeros; the compiler may not remove the writes.
void wipe(void* data, std::size_t n) noexcept;

// Allocator that wipes each block before releasing it.
template <class T>
struct WipingAllocator {
  using value_type = T;
  WipingAllocator() noexcept = default;
  template <class U>
  WipingAllocator(const WipingAllocator<U>&) noexcept {}  // NOLINT: rebinding

  T* allocate(std::size_t n) {
    if (n > std::numeric_limits<std::size_t>::max() / sizeof(T)) throw std::bad_array_new_length();
    return static_cast<T*>(::operator new(n * sizeof(T)));
  }
  void deallocate(T* p, std::size_t n) noexcept {
    wipe(p, n * sizeof(T));
    ::operator delete(p);
  }
  template <class U>
  bool operator==(const WipingAllocator<U>&) const noexcept {
    return true;
  }
};

using WipingByteVector = std::vector<std::uint8_t, WipingAllocator<std::uint8_t>>;
using WipingCharVector = std::vector<char, WipingAllocator<char>>;

// A growable secret byte buffer.
class SecretBytes {
 public:
  SecretBytes() = default;
  explicit SecretBytes(std::size_t size) : v_(size, 0) {}
  SecretBytes(std::span<const std::uint8_t> bytes) : v_(bytes.begin(), bytes.end()) {}  // NOLINT
  SecretBytes(const std::uint8_t* data, std::size_t size) : v_(data, data + size) {}
  static SecretBytes from_text(std::string_view text) {
    return SecretBytes(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
  }

  SecretBytes(const SecretBytes&) = default;
  SecretBytes(SecretBytes&&) noexcept = default;
  SecretBytes& operator=(const SecretBytes& o);
  SecretBytes& operator=(SecretBytes&& o) noexcept;
  ~SecretBytes() = default;  // the allocator wipes the block

  std::uint8_t* data() noexcept { return v_.data(); }
  const std::uint8_t* data() const noexcept { return v_.data(); }
  std::size_t size() const noexcept { return v_.size(); }
  std::size_t capacity() const noexcept { return v_.capacity(); }
  bool empty() const noexcept { return v_.empty(); }
  std::uint8_t& operator[](std::size_t i) noexcept { return v_[i]; }
  const std::uint8_t& operator[](std::size_t i) const noexcept { return v_[i]; }
  auto begin() noexcept { return v_.begin(); }
  auto end() noexcept { return v_.end(); }
  auto begin() const noexcept { return v_.begin(); }
  auto end() const noexcept { return v_.end(); }

  std::span<std::uint8_t> span() noexcept { return {v_.data(), v_.size()}; }
  std::span<const std::uint8_t> span() const noexcept { return {v_.data(), v_.size()}; }
  operator std::span<const std::uint8_t>() const noexcept { return span(); }  // NOLINT
  // The bytes seen as characters (for plaintexts that are text).
  std::string_view view() const noexcept { return {reinterpret_cast<const char*>(v_.data()), v_.size()}; }

  void reserve(std::size_t n) { v_.reserve(n); }
  void resize(std::size_t n) { v_.resize(n, 0); }
  void push_back(std::uint8_t b) { v_.push_back(b); }
  void append(std::span<const std::uint8_t> bytes) { v_.insert(v_.end(), bytes.begin(), bytes.end()); }
  void append(std::string_view text) { v_.insert(v_.end(), text.begin(), text.end()); }
  // Zeroes the contents (the whole capacity) and empties the buffer; the block is kept.
  void clear() noexcept;

  // The underlying container, for writers that append to a std::vector (for example a JSON
  // serializer's output adapter).
  WipingByteVector& raw() noexcept { return v_; }
  const WipingByteVector& raw() const noexcept { return v_; }

  // Constant-time comparison of the contents (the lengths are not secret).
  bool equals(std::span<const std::uint8_t> other) const noexcept;

 private:
  WipingByteVector v_;
};

// A growable secret text (UTF-8 is not checked here).
class SecretString {
 public:
  SecretString() = default;
  SecretString(std::string_view text) : v_(text.begin(), text.end()) {}  // NOLINT
  SecretString(const SecretString&) = default;
  SecretString(SecretString&&) noexcept = default;
  SecretString& operator=(const SecretString& o);
  SecretString& operator=(SecretString&& o) noexcept;
  ~SecretString() = default;

  const char* data() const noexcept { return v_.data(); }
  char* data() noexcept { return v_.data(); }
  std::size_t size() const noexcept { return v_.size(); }
  std::size_t capacity() const noexcept { return v_.capacity(); }
  bool empty() const noexcept { return v_.empty(); }
  std::string_view view() const noexcept { return {v_.data(), v_.size()}; }
  operator std::string_view() const noexcept { return view(); }  // NOLINT
  std::span<const std::uint8_t> bytes() const noexcept {
    return {reinterpret_cast<const std::uint8_t*>(v_.data()), v_.size()};
  }

  void reserve(std::size_t n) { v_.reserve(n); }
  void push_back(char c) { v_.push_back(c); }
  void append(std::string_view text) { v_.insert(v_.end(), text.begin(), text.end()); }
  SecretString& operator+=(std::string_view text) {
    append(text);
    return *this;
  }
  void clear() noexcept;

  WipingCharVector& raw() noexcept { return v_; }
  const WipingCharVector& raw() const noexcept { return v_; }

  bool equals(std::string_view other) const noexcept;

 private:
  WipingCharVector v_;
};

// A fixed-size secret array, wiped when destroyed or assigned over.
template <std::size_t N>
class SecretArray {
 public:
  SecretArray() noexcept : a_{} {}
  explicit SecretArray(std::span<const std::uint8_t, N> bytes) noexcept {
    for (std::size_t i = 0; i < N; ++i) a_[i] = bytes[i];
  }
  SecretArray(const SecretArray& o) noexcept : a_(o.a_) {}
  // Moving copies the bytes and wipes the source.
  SecretArray(SecretArray&& o) noexcept : a_(o.a_) { o.wipe(); }
  SecretArray& operator=(const SecretArray& o) noexcept {
    if (this != &o) a_ = o.a_;
    return *this;
  }
  SecretArray& operator=(SecretArray&& o) noexcept {
    if (this != &o) {
      a_ = o.a_;
      o.wipe();
    }
    return *this;
  }
  ~SecretArray() { wipe(); }

  static constexpr std::size_t size() noexcept { return N; }
  std::uint8_t* data() noexcept { return a_.data(); }
  const std::uint8_t* data() const noexcept { return a_.data(); }
  std::uint8_t& operator[](std::size_t i) noexcept { return a_[i]; }
  const std::uint8_t& operator[](std::size_t i) const noexcept { return a_[i]; }
  std::span<std::uint8_t, N> span() noexcept { return std::span<std::uint8_t, N>(a_); }
  std::span<const std::uint8_t, N> span() const noexcept { return std::span<const std::uint8_t, N>(a_); }
  operator std::span<const std::uint8_t, N>() const noexcept { return span(); }  // NOLINT
  operator std::span<const std::uint8_t>() const noexcept { return span(); }     // NOLINT
  void wipe() noexcept { secret::wipe(a_.data(), N); }

 private:
  std::array<std::uint8_t, N> a_;
};

using Secret32 = SecretArray<32>;

}  // namespace tavrin::secret

namespace tavrin {
using secret::Secret32;
using secret::SecretArray;
using secret::SecretBytes;
using secret::SecretString;
}  // namespace tavrin
