#pragma once
// One blocking HTTPS GET for the updater (libcurl, on the calling thread): https only, redirects
// included, the body handed to a sink chunk by chunk.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "base/common/result.hpp"

namespace tavrin::fw::updater {

struct FetchRequest {
  std::string url;
  std::vector<std::string> headers;  // "Name: value"
  std::string ca_file;               // empty: the system's trust store
  // 0: no limit on the whole exchange; the transfer then ends when nothing arrived for `stall`.
  std::chrono::milliseconds total{0};
  std::chrono::milliseconds connect{30000};
  std::chrono::seconds stall{60};
  int max_redirects = 10;
  const std::atomic<bool>* cancelled = nullptr;  // checked about once a second and per chunk
};

struct FetchHead {
  long status = 0;
  std::optional<std::uint64_t> content_length;
  std::string url;  // after redirects
};

class FetchSink {
 public:
  virtual ~FetchSink() = default;
  // The final response's head. An error ends the exchange with that error (kind Sink).
  virtual Status on_head(const FetchHead& head) = 0;
  virtual Status on_data(std::span<const std::uint8_t> chunk) = 0;
};

struct FetchError {
  enum class Kind {
    Transport,   // could not connect, TLS, time-out, ... (text: the client's description)
    NotHttps,    // the URL or a redirect target is not https (text: that URL)
    Sink,        // the sink refused (text: its error)
    Incomplete,  // the body ended before its announced length
    Cancelled,
  };
  Kind kind = Kind::Transport;
  std::string text;
  std::uint64_t received = 0;
  std::optional<std::uint64_t> expected;
};

// Nothing on success (the sink saw the head and the whole body).
std::optional<FetchError> fetch(const FetchRequest& request, FetchSink& sink);

bool is_https_url(std::string_view url);

}  // namespace tavrin::fw::updater
