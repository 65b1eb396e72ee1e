#pragma once
// The relay session task of a pairing: connects to the pairing relay, logs in when the relay asks
// (NIP-42), subscribes to the events addressed to the session key, hands every incoming pairing
// event to the pairing core, publishes the frames the confirmation and cancellation queue, keeps
// the session's time limit, and reports progress to the page:
//   "pairing-sas-received" {sas}, "pairing-aborted" {reason}, "pairing-complete" {},
//   "pairing-error" {message}
// each only while the task is current (the generation still equals its number), checked just
// before the emission. An event emitted while current is delivered even when a cancellation or a
// newer start follows at once: the phone may already act on what it answered.
//
// The opening of the relay connection has the chat socket's time limit (kavel_ws::open_limit(),
// "WebSocket connection failed: timed out").
#include <boost/asio/awaitable.hpp>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "base/async/cancellation.hpp"
#include "base/async/channel.hpp"
#include "base/common/result.hpp"
#include "base/json/json.hpp"
#include "pairing/pairing_handle.hpp"

namespace tavrin::pairing {

// Hands one event to the page.
using Emit = std::function<void(const std::string& event, const json::Value& payload)>;

// Runs work that is heavy on the CPU (NIP-44 encryption and decryption, signing) away from the
// loop and resumes the waiting task there once it is done: the task takes no further step
// meanwhile, so its order of steps and messages is that of running the work in place. Empty: the
// work runs in place.
using CpuWork = std::function<boost::asio::awaitable<void>(std::function<void()> work)>;
boost::asio::awaitable<void> run_cpu_work(const CpuWork& cpu, std::function<void()> work);

struct SessionTaskItems {
  std::string relay_url;
  std::shared_ptr<SessionSlot> session;
  std::shared_ptr<Generation> generation;
  std::uint64_t number = 0;  // the task is current while the generation equals it
  async::CancellationToken token;
  async::Receiver<std::string> outgoing;  // complete relay frames to publish
  CpuWork cpu;                            // where the login's signing and each event's decryption run
};

// The spawned body: runs the relay session, reports its failure and clears the session (both only
// while current).
boost::asio::awaitable<void> pairing_session_task(Emit emit, SessionTaskItems items);

// The connection's life. Error: the failure text the page is shown.
boost::asio::awaitable<Status> pairing_relay_session(const Emit& emit, SessionTaskItems& items);

}  // namespace tavrin::pairing
