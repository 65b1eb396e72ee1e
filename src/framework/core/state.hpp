#pragma once
// Managed state: one object per type, registered once before the application runs, kept until it
// exits. A second registration of a type is a programming error and ends the process.
#include <any>
#include <memory>
#include <string>
#include <typeindex>
#include <vector>

namespace tavrin::fw {

class StateRegistry {
 public:
  StateRegistry() = default;
  StateRegistry(const StateRegistry&) = delete;
  StateRegistry& operator=(const StateRegistry&) = delete;
  ~StateRegistry() { clear(); }

  template <class T>
  T& manage(std::shared_ptr<T> object) {
    check_new(typeid(T), typeid(T).name());
    T& ref = *object;
    entries_.push_back(Entry{std::type_index(typeid(T)), std::static_pointer_cast<void>(std::move(object))});
    return ref;
  }

  template <class T>
  T* try_get() const {
    for (const auto& e : entries_) {
      if (e.type == std::type_index(typeid(T))) return static_cast<T*>(e.object.get());
    }
    return nullptr;
  }

  template <class T>
  T& get() const {
    T* p = try_get<T>();
    if (!p) missing(typeid(T).name());
    return *p;
  }

  // Destroys the objects, the last registered first.
  void clear() {
    while (!entries_.empty()) entries_.pop_back();
  }

 private:
  struct Entry {
    std::type_index type;
    std::shared_ptr<void> object;
  };
  void check_new(const std::type_info& type, const char* name) const;
  [[noreturn]] static void missing(const char* name);
  std::vector<Entry> entries_;
};

}  // namespace tavrin::fw
