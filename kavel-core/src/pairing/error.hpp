#pragma once
// PairingError, the one error of the pairing core, and PairingResult<T>, a value or such an error.
//
// Callers turn an error into text only through display(); the relay session recognises a
// refused Complete by the text "success=false" in it, and the page sees the texts of
// confirm_sas ("session expired", "unexpected message type: expected state Confirming, got
// state Waiting", ...) unchanged.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>

#include "base/common/result.hpp"

namespace kavel::pairing {

enum class PairingErrorKind : std::uint8_t {
  InvalidQrUri = 0,        // "invalid QR URI: {}"
  InvalidSessionId = 1,    // "invalid session ID"
  SasCodeMismatch = 2,     // "SAS mismatch"
  TranscriptMismatch = 3,  // "transcript hash mismatch"
  UnexpectedMessage = 4,   // "unexpected message type: expected {}, got {}"
  SessionExpired = 5,      // "session expired"
  Nip44Failure = 6,        // "NIP-44 error: {}"
  JsonFailure = 7,         // "JSON error: {}"
  InvalidPubkey = 8,       // "invalid pubkey: {}"
  SigningFailed = 9,       // "event signing failed: {}"
};

class PairingError {
 public:
  static PairingError invalid_qr_uri(std::string text) { return {PairingErrorKind::InvalidQrUri, std::move(text)}; }
  static PairingError invalid_session_id() { return {PairingErrorKind::InvalidSessionId, {}}; }
  static PairingError sas_code_mismatch() { return {PairingErrorKind::SasCodeMismatch, {}}; }
  static PairingError transcript_mismatch() { return {PairingErrorKind::TranscriptMismatch, {}}; }
  static PairingError unexpected_message(std::string expected, std::string got) {
    PairingError e{PairingErrorKind::UnexpectedMessage, std::move(expected)};
    e.got_ = std::move(got);
    return e;
  }
  static PairingError session_expired() { return {PairingErrorKind::SessionExpired, {}}; }
  static PairingError nip44_failure(std::string text) { return {PairingErrorKind::Nip44Failure, std::move(text)}; }
  static PairingError json_failure(std::string text) { return {PairingErrorKind::JsonFailure, std::move(text)}; }
  static PairingError invalid_pubkey(std::string text) { return {PairingErrorKind::InvalidPubkey, std::move(text)}; }
  static PairingError signing_failed(std::string text) { return {PairingErrorKind::SigningFailed, std::move(text)}; }

  PairingErrorKind kind() const { return kind_; }
  // The carried text (for UnexpectedMessage: the expected text); empty for kinds that carry none.
  const std::string& text() const { return text_; }
  const std::string& expected() const { return text_; }  // UnexpectedMessage
  const std::string& got() const { return got_; }        // UnexpectedMessage

  // The display text: the kind's pattern with the carried values in its placeholders.
  std::string display() const;

  friend bool operator==(const PairingError&, const PairingError&) = default;

 private:
  PairingError(PairingErrorKind kind, std::string text) : kind_(kind), text_(std::move(text)) {}
  PairingErrorKind kind_;
  std::string text_;
  std::string got_;
};

// A value or a PairingError.
template <class T>
class [[nodiscard]] PairingResult {
 public:
  PairingResult(T value) : v_(std::in_place_index<0>, std::move(value)) {}    // NOLINT: implicit by design
  PairingResult(PairingError e) : v_(std::in_place_index<1>, std::move(e)) {}  // NOLINT

  bool ok() const { return v_.index() == 0; }
  explicit operator bool() const { return ok(); }
  T& value() & { return std::get<0>(v_); }
  const T& value() const& { return std::get<0>(v_); }
  T&& value() && { return std::get<0>(std::move(v_)); }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }
  T&& operator*() && { return std::move(*this).value(); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }
  const PairingError& error() const { return std::get<1>(v_); }
  PairingError take_error() && { return std::get<1>(std::move(v_)); }

  // As the code base's Result, the error being the display text.
  tavrin::Result<T> result() && {
    if (ok()) return tavrin::Result<T>(std::move(*this).value());
    return tavrin::err(error().display());
  }

 private:
  std::variant<T, PairingError> v_;
};

template <>
class [[nodiscard]] PairingResult<void> {
 public:
  PairingResult() = default;
  PairingResult(PairingError e) : e_(std::move(e)) {}  // NOLINT
  bool ok() const { return !e_.has_value(); }
  explicit operator bool() const { return ok(); }
  const PairingError& error() const { return *e_; }
  PairingError take_error() && { return std::move(*e_); }
  tavrin::Status result() && {
    if (ok()) return {};
    return tavrin::err(e_->display());
  }

 private:
  std::optional<PairingError> e_;
};

}  // namespace kavel::pairing
