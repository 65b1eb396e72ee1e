/*
 * Builds the framed text in place and records where each payload lies in it, so payloads can be
 * read back without parsing.
 */
#include "framework/core/event_batch.hpp"

namespace tavrin::fw {
namespace {

const std::shared_ptr<const EventFraming>& array_framing() {
  static const auto framing = std::make_shared<const EventFraming>();
  return framing;
}

}  // namespace

EventBatch::EventBatch(std::shared_ptr<const EventFraming> framing)
    : framing_(framing ? std::move(framing) : array_framing()) {}

// The span starts empty behind the lead-in; close() must follow to set its end and count its
// bytes.
std::string& EventBatch::open() {
  text_ += spans_.empty() ? framing_->first : framing_->next;
  spans_.emplace_back(text_.size(), text_.size());
  return text_;
}

void EventBatch::close() {
  auto& span = spans_.back();
  span.second = text_.size();
  payload_bytes_ += span.second - span.first;
  text_ += framing_->after;
}

// With the default framing, "[1,2" and "[3" give "[1,2,3": the lead is 1, the shift 5 - 1 = 4, and
// the span [1, 2) becomes [5, 6).
void EventBatch::append(EventBatch&& other) {
  if (other.empty()) return;
  if (empty()) {
    *this = std::move(other);
    return;
  }
  // The other's text, its first payload's lead-in taken for a later one's.
  const std::size_t lead = other.framing_->first.size();
  text_ += framing_->next;
  const std::size_t shift = text_.size() - lead;
  text_.append(other.text_, lead, std::string::npos);
  for (const auto& [begin, end] : other.spans_) spans_.emplace_back(begin + shift, end + shift);
  payload_bytes_ += other.payload_bytes_;
  other = EventBatch(other.framing_);
}

}  // namespace tavrin::fw
