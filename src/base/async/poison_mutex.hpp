#pragma once
// Plain (blocking) locks that remember a holder that failed inside.
//
// PoisonMutex<T>: a lock over a value. When a holder ends abnormally while holding it (an exception
// escapes past the guard) or marks it with Guard::poison(), the lock is poisoned: every later lock()
// fails with "poisoned lock: another task failed inside". lock_ignoring_poison() still gives access
// (for resets that must work whatever happened before).
//
// FatalMutex<T>: the same lock for state whose corruption cannot be recovered from: locking it
// when poisoned prints the lock's name to standard error and aborts the process.
//
// These are held for a few statements only, never across a wait.
#include "base/common/result.hpp"

#include <atomic>
#include <exception>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

namespace tavrin::async {

inline constexpr std::string_view kPoisonedLock = "poisoned lock: another task failed inside";

namespace detail {
[[noreturn]] void die_of_poisoned_lock(std::string_view name);
}

template <class T = std::monostate>
class PoisonMutex {
 public:
  class Guard {
   public:
    Guard(Guard&& o) noexcept
        : m_(std::exchange(o.m_, nullptr)), lk_(std::move(o.lk_)), exceptions_(o.exceptions_) {}
    Guard& operator=(Guard&&) = delete;
    Guard(const Guard&) = delete;
    Guard& operator=(const Guard&) = delete;
    ~Guard() {
      if (m_ && std::uncaught_exceptions() > exceptions_) m_->poisoned_.store(true);
    }

    T& operator*() const { return m_->value_; }
    T* operator->() const { return &m_->value_; }

    // Marks the lock as poisoned: the holder gave up on leaving the value consistent.
    void poison() {
      if (m_) m_->poisoned_.store(true);
    }
    // Releases the lock early (the guard is empty afterwards).
    void unlock() {
      if (m_) {
        if (std::uncaught_exceptions() > exceptions_) m_->poisoned_.store(true);
        m_ = nullptr;
        lk_.unlock();
      }
    }

   private:
    friend class PoisonMutex;
    Guard(PoisonMutex* m, std::unique_lock<std::mutex> lk)
        : m_(m), lk_(std::move(lk)), exceptions_(std::uncaught_exceptions()) {}
    PoisonMutex* m_;
    std::unique_lock<std::mutex> lk_;
    int exceptions_;
  };

  PoisonMutex() = default;
  explicit PoisonMutex(T value) : value_(std::move(value)) {}
  PoisonMutex(const PoisonMutex&) = delete;
  PoisonMutex& operator=(const PoisonMutex&) = delete;

  // Takes the lock, blocking. A poisoned lock is released again and the error text returned.
  Result<Guard> lock() {
    std::unique_lock lk(mu_);
    if (poisoned_.load()) return err(std::string(kPoisonedLock));
    return Guard(this, std::move(lk));
  }

  // Takes the lock whatever its poison mark.
  Guard lock_ignoring_poison() { return Guard(this, std::unique_lock(mu_)); }

  bool is_poisoned() const { return poisoned_.load(); }

 private:
  std::mutex mu_;
  std::atomic<bool> poisoned_{false};
  T value_{};
};

template <class T = std::monostate>
class FatalMutex {
 public:
  using Guard = typename PoisonMutex<T>::Guard;

  explicit FatalMutex(std::string name) : name_(std::move(name)) {}
  FatalMutex(std::string name, T value) : name_(std::move(name)), inner_(std::move(value)) {}

  // Takes the lock, blocking. A poisoned lock ends the process: its name goes to standard error.
  Guard lock() {
    auto r = inner_.lock();
    if (!r) detail::die_of_poisoned_lock(name_);
    return std::move(r).value();
  }

  bool is_poisoned() const { return inner_.is_poisoned(); }
  const std::string& name() const { return name_; }

 private:
  std::string name_;
  PoisonMutex<T> inner_;
};

}  // namespace tavrin::async
