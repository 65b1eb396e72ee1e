#pragma once
// One blocking HTTPS GET for the updater (libcurl, on the calling thread): https only, redirects
// included (a host elsewhere may not send the request on to this computer), the body handed to a
// sink chunk by chunk.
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
  // Tests only: curl's CURLOPT_CONNECT_TO entries ("HOST::127.0.0.1:PORT"), so that a host name
  // of the test network stands for a remote update host.
  std::vector<std::string> connect_to;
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
    Refused,     // a redirect from a host elsewhere to this computer (text: the reason)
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

// Whether a host, as curl's URL parser writes it (numeric forms normalised, IPv6 in brackets),
// names this computer: "localhost", an address of 127.0.0.0/8 (also mapped into IPv6) or ::1;
// letter case and one trailing dot do not count.
bool is_loopback_host(std::string_view host);

// Whether going from the URL `from` to the URL `to` goes from a host elsewhere to this computer,
// which the updater never does: a remote host may not make this program request a local service.
// A URL that does not parse counts as not loopback (the request then fails on its own).
bool leads_to_loopback(const std::string& from, const std::string& to);

}  // namespace tavrin::fw::updater
