#pragma once
// Events of one name, in order, as the text the backend hands to the page: each payload's JSON is
// written once, by its source, straight into that text, and nothing copies or rewrites it on the
// way (the window's backend passes the text to the web view as it stands, the headless one writes
// it to its output as it stands).
//
//   fw::EventBatch batch = outlet.batch("kavel-ws-message");
//   batch.add([&](std::string& out) { out += "{\"data\":"; json::append_quoted(out, text); out += '}'; });
//   outlet.emit(std::move(batch), deliver_if);
//
// The backend decides what goes around each payload (its EventFraming): a JSON array of the
// payloads for the window ("[p1,p2,...", the backend closing it), one output line per event for
// the headless program. A payload is one whole JSON value in valid UTF-8 (every writer of ours
// writes such text: invalid input becomes U+FFFD).
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tavrin::fw {

// What a backend puts around each payload of a batch: `first` before the first, `next` before each
// later one, `after` behind every one.
struct EventFraming {
  std::string first = "[";
  std::string next = ",";
  std::string after;
};

class EventBatch {
 public:
  // Without a framing (null): that of a plain JSON array ("[p1,p2,...", its closing bracket left
  // to the reader).
  explicit EventBatch(std::shared_ptr<const EventFraming> framing = nullptr);
  EventBatch(EventBatch&&) noexcept = default;
  EventBatch& operator=(EventBatch&&) noexcept = default;
  EventBatch(const EventBatch&) = delete;
  EventBatch& operator=(const EventBatch&) = delete;

  // Appends one event: `write(out)` appends its payload's JSON text to `out`.
  template <class Write>
  void add(Write&& write) {
    std::string& out = open();
    write(out);
    close();
  }
  // Appends one event whose payload is already written.
  void add_json(std::string_view payload) {
    open() += payload;
    close();
  }
  // Appends the events of `other` (of the same framing) behind these: its text is copied.
  void append(EventBatch&& other);

  // Makes room for `bytes` more bytes of text (payloads and framing), so that the text is not moved
  // while events of about that size are added.
  void reserve(std::size_t bytes) { text_.reserve(text_.size() + bytes); }

  std::size_t size() const { return spans_.size(); }
  bool empty() const { return spans_.empty(); }
  // Bytes of the payloads alone (what the sources' backlogs count).
  std::size_t payload_bytes() const { return payload_bytes_; }
  // One event's payload, as written.
  std::string_view payload(std::size_t i) const {
    return std::string_view(text_).substr(spans_[i].first, spans_[i].second - spans_[i].first);
  }
  // The whole text, framing included.
  const std::string& text() const { return text_; }
  // Hands the text over (the batch is left empty of text; its counts stay).
  std::string take_text() { return std::move(text_); }
  const EventFraming& framing() const { return *framing_; }

 private:
  std::string& open();
  void close();

  std::shared_ptr<const EventFraming> framing_;
  std::string text_;
  std::vector<std::pair<std::size_t, std::size_t>> spans_;  // [begin, end) of each payload in text_
  std::size_t payload_bytes_ = 0;
};

}  // namespace tavrin::fw
