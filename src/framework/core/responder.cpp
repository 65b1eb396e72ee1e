#include "framework/core/responder.hpp"

#include "base/json/json.hpp"

namespace tavrin::fw {

struct Responder::Impl {
  Post post;
  Sink sink;
  std::shared_ptr<std::atomic<int>> pending;
  std::atomic<bool> sent{false};
  ~Impl() {
    // A request dropped without a reply (a task cut at exit) no longer counts as pending.
    if (!sent.load() && pending) pending->fetch_sub(1);
  }
};

Responder::Responder(Post post, Sink sink, std::shared_ptr<std::atomic<int>> pending)
    : impl_(std::make_shared<Impl>()) {
  impl_->post = std::move(post);
  impl_->sink = std::move(sink);
  impl_->pending = std::move(pending);
  if (impl_->pending) impl_->pending->fetch_add(1);
}

// Written straight around the value (as dump() of {"ok": value} would write it), which is not
// copied into an envelope object first.
std::string Responder::ok_envelope(const json::Value& value) {
  if (value.is_null()) return "{\"ok\":null}";
  std::string out = "{\"ok\":";
  json::dump_into(out, value);
  out += '}';
  return out;
}

std::string Responder::err_envelope(const std::string& error) {
  std::string out = "{\"err\":";
  json::append_quoted(out, error);
  out += '}';
  return out;
}

void Responder::send(std::string envelope) const {
  if (!impl_) return;
  bool expected = false;
  if (!impl_->sent.compare_exchange_strong(expected, true)) return;
  auto impl = impl_;
  impl->post([impl, envelope = std::move(envelope)]() mutable {
    impl->sink(std::move(envelope));
    if (impl->pending) impl->pending->fetch_sub(1);
  });
}

void Responder::resolve(json::Value value) const { send(ok_envelope(value)); }
void Responder::reject(std::string error) const { send(err_envelope(error)); }

}  // namespace tavrin::fw
