#pragma once
// A backend for tests: the "main thread" is whoever calls drain().
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "framework/core/app.hpp"

namespace tavrin::test {

class TestBackend : public fw::Backend {
 public:
  struct Shared {
    std::mutex m;
    std::condition_variable cv;
    std::deque<std::function<void()>> queue;
    std::vector<std::pair<std::string, std::string>> events;
    std::vector<std::size_t> batches;  // the events of each delivery
    bool hold_deliveries = false;
    std::vector<std::function<void()>> held;
    // Main thread: reports every held batch as handed over.
    void release_deliveries() {
      for (auto& d : std::exchange(held, {})) d();
    }
  };
  explicit TestBackend(std::shared_ptr<Shared> s) : s_(std::move(s)) {}
  void post(std::function<void()> fn) override {
    std::lock_guard lk(s_->m);
    s_->queue.push_back(std::move(fn));
    s_->cv.notify_all();
  }
  // Records the events; the batch counts as handed over at once, or, with `hold_deliveries`, when
  // the test calls release_deliveries().
  void deliver_events(const std::string& name, std::vector<fw::EventBatch> batches,
                      std::function<void()> delivered) override {
    std::size_t events = 0;
    for (const auto& batch : batches) {
      for (std::size_t i = 0; i < batch.size(); ++i) s_->events.emplace_back(name, std::string(batch.payload(i)));
      events += batch.size();
    }
    s_->batches.push_back(events);
    if (s_->hold_deliveries) {
      s_->held.push_back(std::move(delivered));
    } else {
      delivered();
    }
  }
  int run(fw::AppCore& core) override {
    core.run_setup();
    return 0;
  }
  void exit(int) override {}
  fw::Window* window(std::string_view) override { return nullptr; }

 private:
  std::shared_ptr<Shared> s_;
};

// Runs posted functions until `done` holds or the time runs out.
inline bool drain_until(TestBackend::Shared& s, const std::function<bool()>& done, int timeout_ms = 5000) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  for (;;) {
    std::function<void()> fn;
    {
      std::unique_lock lk(s.m);
      if (s.queue.empty()) {
        if (done()) return true;
        if (s.cv.wait_until(lk, deadline) == std::cv_status::timeout && s.queue.empty()) return done();
        continue;
      }
      fn = std::move(s.queue.front());
      s.queue.pop_front();
    }
    fn();
  }
}

}  // namespace tavrin::test
