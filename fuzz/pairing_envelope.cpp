// fuzz-deps: kavel_pairing
// The envelope opener and the session's receiving operations must never crash on any event, and
// the session's state must only move forward. The first byte picks what the rest is:
//   0  the text of an event (read, checked, opened)
//   1  the content of an event correctly signed by the phone and addressed to the desktop
//   2  lines of plaintexts, each sealed correctly by the phone ("@sid" stands for the session
//      id, a leading "!" seals it with a stranger's key) and offered to the session in the relay
//      session's order; after an accepted Offer the desktop confirms and sends its payload
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

#include "base/crypto/nip44.hpp"
#include "base/encoding/hex.hpp"
#include "kavel-core/src/pairing/session.hpp"

namespace {

using namespace kavel::pairing;
namespace crypto = tavrin::crypto;

[[noreturn]] void fault(const char* what, std::string_view detail) {
  std::fprintf(stderr, "%s\ndetail: %.*s\n", what, static_cast<int>(detail.size()), detail.data());
  std::abort();
}

std::shared_ptr<const Environment> fixed_env() {
  static const std::shared_ptr<const Environment> env = [] {
    auto e = std::make_shared<Environment>();
    e->monotonic_now = [] { return MonotonicClock::time_point(std::chrono::hours(1)); };
    e->unix_now = [] { return std::uint64_t{1'700'000'000}; };
    auto fill = [](std::span<std::uint8_t> out) {
      static thread_local std::uint64_t counter = 0;
      for (auto& b : out) b = static_cast<std::uint8_t>(((++counter) * 0x9E3779B97F4A7C15ULL) >> 56);
    };
    e->os_random = fill;
    e->random = fill;
    return std::shared_ptr<const Environment>(std::move(e));
  }();
  return env;
}

crypto::KeyPair key(std::uint8_t last) {
  std::array<std::uint8_t, 32> sk{};
  sk[0] = 0x42;
  sk[31] = last;
  return *crypto::KeyPair::from_secret(sk);
}

Event signed_by(const crypto::KeyPair& k, const PairingSession& s, std::string content) {
  std::array<std::uint8_t, 32> aux{};
  auto e = sign_event(k, 1'700'000'000, kPairingKind, {{"p", s.public_key_hex()}}, std::move(content), aux);
  if (!e) fault("signing failed", e.error());
  return std::move(*e);
}

void check_error(const PairingError& e) {
  if (e.display().empty()) fault("empty error text", "");
}

int rank(PairingState s) {
  switch (s) {
    case PairingState::Waiting: return 0;
    case PairingState::Confirming: return 1;
    case PairingState::AwaitingConfirmation: return 2;
    case PairingState::Transferring: return 3;
    case PairingState::PayloadExchanged: return 4;
    case PairingState::Completed:
    case PairingState::Aborted: return 5;
  }
  return 6;
}

// The relay session's order: abort, offer, complete; stops at the first that accepts.
void offer_to_session(PairingSession& s, const Event& e) {
  const int before = rank(s.state);
  bool accepted = false;
  if (auto r = handle_abort(s, e); r) {
    accepted = true;
  } else {
    check_error(r.error());
  }
  if (!accepted) {
    if (auto r = handle_offer(s, e); r) {
      accepted = true;
      if (r->size() != 6) fault("code is not six digits", *r);
      if (auto c = confirm_sas(s); !c) fault("confirm_sas failed after an accepted offer", c.error().display());
      if (auto p = send_payload(s, PayloadType::Custom, tavrin::SecretString("{\"nsec\":\"x\"}")); !p)
        fault("send_payload failed", p.error().display());
    } else {
      check_error(r.error());
    }
  }
  if (!accepted) {
    if (auto r = handle_complete(s, e); !r) check_error(r.error());
  }
  if (rank(s.state) < before) fault("state moved back", state_name(s.state));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);
  auto created = new_source_session("wss://relay.example/pair", fixed_env());
  PairingSession& s = created.session;
  static const crypto::KeyPair phone = key(1);
  static const crypto::KeyPair stranger = key(2);

  switch (data[0] % 3) {
    case 0: {
      auto e = event_from_text(rest);
      if (!e) return 0;
      if (auto r = check_event(s, *e); !r) check_error(r.error());
      if (auto r = check_sender(s, *e); !r) check_error(r.error());
      if (auto r = open_message(s, *e); !r) check_error(r.error());
      offer_to_session(s, *e);
      (void)event_to_text(*e);
      break;
    }
    case 1: {
      const Event e = signed_by(phone, s, std::string(rest));
      if (auto r = check_event(s, e); !r) fault("a correctly signed event fails its checks", r.error().display());
      if (auto r = open_message(s, e); !r) check_error(r.error());
      break;
    }
    default: {
      const std::string sid = tavrin::encoding::hex_encode(s.session_id.span());
      std::size_t start = 0;
      for (int n = 0; n < 8 && start <= rest.size(); ++n) {
        std::size_t end = rest.find('\n', start);
        if (end == std::string_view::npos) end = rest.size();
        std::string line(rest.substr(start, end - start));
        start = end + 1;
        const crypto::KeyPair* sender = &phone;
        if (!line.empty() && line[0] == '!') {
          sender = &stranger;
          line.erase(0, 1);
        }
        for (std::size_t at; (at = line.find("@sid")) != std::string::npos;) line.replace(at, 4, sid);
        if (line.empty() || line.size() > crypto::nip44::kMaxPlaintextLength) continue;
        auto key = crypto::nip44::conversation_key(sender->secret_key().span(), s.public_key());
        auto content = crypto::nip44::encrypt(line, key->span());
        if (!content) fault("encryption failed", content.error());
        offer_to_session(s, signed_by(*sender, s, *content));
      }
      break;
    }
  }
  return 0;
}
