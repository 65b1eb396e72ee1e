#pragma once
// One reply per request. A Responder may be moved to any thread; resolve/reject hand the reply to
// the main thread, where the backend sends it to the page. Only the first reply counts.
#include <atomic>
#include <functional>
#include <memory>
#include <string>

#include "framework/core/json_value.hpp"

namespace tavrin::fw {

class Responder {
 public:
  // `post` runs a function on the main thread (FIFO); `sink` sends the envelope text there.
  using Post = std::function<void(std::function<void()>)>;
  using Sink = std::function<void(std::string envelope)>;

  Responder() = default;
  Responder(Post post, Sink sink, std::shared_ptr<std::atomic<int>> pending = nullptr);

  void resolve(json::Value value) const;
  void reject(std::string error) const;
  bool valid() const { return static_cast<bool>(impl_); }

  // The envelopes, as the page shim reads them.
  static std::string ok_envelope(const json::Value& value);
  static std::string err_envelope(const std::string& error);

 private:
  struct Impl;
  void send(std::string envelope) const;
  std::shared_ptr<Impl> impl_;
};

}  // namespace tavrin::fw
