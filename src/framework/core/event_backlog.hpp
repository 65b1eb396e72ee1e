#pragma once
// The events of one source (one event stream, one socket connection) that were emitted but not yet
// taken by the page, counted so that the source can stop reading from the network while the page
// is behind: nothing is dropped, and memory stays bounded however slow the page is.
//
//   fw::EventOutlet outlet(app);                         // one per stream or connection (app.hpp)
//   outlet.emit("host-sse-chunk", payload);              // never refused, never waits
//   co_await async::select(pick, async::on_cancel(token),
//                          async::when(outlet.room(), async::on_recv(pieces)));
//
// The backlog is full at 1024 events or 4 MiB of payload text, whichever comes first, and has room
// again as soon as the page has taken some of it (the backend reports deliveries by the batch, so
// a source at the limit wakes once per batch, not once per event). One event larger than the byte
// limit still goes out on its own. The byte limit is what bounds memory; the count bounds the cost
// per event of many tiny ones, and is high enough that small pieces (1 KiB of a stream, a short
// chat message) still fill a pipe or a round trip to the web process, so that a page that keeps
// up is not slowed down.
//
// An event counts from its emission until the backend reports it handed over (the web process ran
// the listeners; the headless program wrote the line), or until its delivery check dropped it.
#include <boost/asio/any_io_executor.hpp>
#include <cstddef>
#include <memory>
#include <mutex>

#include "base/async/select.hpp"
#include "base/async/signal.hpp"

namespace tavrin::fw {

struct BacklogLimits {
  std::size_t events = 1024;
  std::size_t bytes = 4 * 1024 * 1024;
};

class EventBacklog {
 public:
  explicit EventBacklog(BacklogLimits limits = {}) : limits_(limits) {}
  EventBacklog(const EventBacklog&) = delete;
  EventBacklog& operator=(const EventBacklog&) = delete;

  // False while the backlog is full.
  bool has_room() const;
  // Whether there would still be room with `events` more events of `bytes` bytes in all counted:
  // for a source that collects several events before it emits them together.
  bool has_room_beside(std::size_t events, std::size_t bytes) const;
  std::size_t undelivered() const;
  std::size_t undelivered_bytes() const;

  // Accounting: an event of `bytes` payload bytes was emitted; `events` events of `bytes` bytes in
  // all were handed over (or dropped).
  void added(std::size_t bytes) { added(1, bytes); }
  void added(std::size_t events, std::size_t bytes);
  void delivered(std::size_t events, std::size_t bytes);

  // Waiting for room, as a select source (ready while there is room).
  async::Readiness poll() const { return has_room() ? async::Readiness::ready : async::Readiness::pending; }
  void watch(const std::shared_ptr<async::Signal>& sig) const;
  void unwatch(const std::shared_ptr<async::Signal>& sig) const;

 private:
  // mu_ held
  bool room(std::size_t more_events = 0, std::size_t more_bytes = 0) const {
    return events_ + more_events < limits_.events && bytes_ + more_bytes < limits_.bytes;
  }

  const BacklogLimits limits_;
  mutable std::mutex mu_;
  std::size_t events_ = 0;
  std::size_t bytes_ = 0;
  mutable async::detail::Watchers watchers_;
};

// The select source "the backlog has room" (keeps the backlog alive).
class RoomSource {
 public:
  explicit RoomSource(std::shared_ptr<const EventBacklog> b) : backlog_(std::move(b)) {}
  async::Readiness poll() const { return backlog_->poll(); }
  void watch(const std::shared_ptr<async::Signal>& sig, const boost::asio::any_io_executor&) const {
    backlog_->watch(sig);
  }
  void unwatch(const std::shared_ptr<async::Signal>& sig) const { backlog_->unwatch(sig); }

 private:
  std::shared_ptr<const EventBacklog> backlog_;
};

}  // namespace tavrin::fw
