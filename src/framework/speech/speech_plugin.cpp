/*
 * Turns the page's start, stop and abort calls into Recognition objects and sends what they report
 * back as events that carry the session id. invoke() checks the command and the session, then
 * start() adds an entry to running_, or stop and abort look the entry up there. Each recognition
 * reports from its own thread, and some of its callbacks take m_, the mutex that also guards
 * running_. A Recognition must therefore be destroyed, which joins its thread, only after m_ is
 * released. Finished entries stay in running_ until a later call sweeps them out or shutdown()
 * clears the list.
 */
#include "framework/speech/speech_plugin.hpp"

#include <cctype>
#include <optional>
#include <type_traits>

namespace tavrin::fw::speech {
namespace {

// A UUID with its dashes takes 36 characters, so it fits.
constexpr std::size_t kMaxSessionLength = 64;

// The page names its recognitions (it picks a random UUID): a short text of letters, digits, dashes.
bool valid_session(const std::string& s) {
  if (s.empty() || s.size() > kMaxSessionLength) return false;
  // The bytes are read as unsigned char because std::isalnum is undefined for negative values.
  for (unsigned char c : s) {
    if (!std::isalnum(c) && c != '-') return false;
  }
  return true;
}

// The model is US English: a language tag whose primary subtag is "en", or none (the document's).
bool language_supported(const std::string& lang) {
  if (lang.empty()) return true;
  // "en-US" and "EN_gb" both give a primary subtag that passes; "eng" fails on its length. Without
  // a separator, substr takes the whole tag.
  std::string primary = lang.substr(0, lang.find_first_of("-_"));
  return primary.size() == 2 && std::tolower(static_cast<unsigned char>(primary[0])) == 'e' &&
         std::tolower(static_cast<unsigned char>(primary[1])) == 'n';
}

std::string invalid(const std::string& command, const char* key, const char* what) {
  return std::string("invalid args `") + key + "` for command `" + command + "`: expected " + what;
}

// A key of the call's arguments that must hold a value of type T when present (null: absent).
template <class T>
std::optional<T> optional_arg(const json::Value& args, const char* key, bool& bad) {
  // An absent or null value leaves `bad` untouched, so the caller can tell it from a value of the
  // wrong type. `bad` is never cleared here: pass it in as false, with a separate flag for each
  // key.
  if (!args.is_object() || !args.contains(key) || args[key].is_null()) return std::nullopt;
  const json::Value& v = args[key];
  if constexpr (std::is_same_v<T, bool>) {
    if (!v.is_boolean()) bad = true;
  } else {
    if (!v.is_string()) bad = true;
  }
  if (bad) return std::nullopt;
  return v.get<T>();
}

json::Value event(const std::string& session, const char* type) {
  return json::Value::object({{"session", session}, {"type", type}});
}

class SpeechPlugin : public Plugin {
 public:
  explicit SpeechPlugin(std::shared_ptr<SpeechService> service) : service_(std::move(service)) {}
  // Joins the recognition threads even if others still share the service.
  ~SpeechPlugin() override { service_->shutdown(); }
  std::string name() const override { return "speech"; }
  void invoke(AppHandle& app, PluginCall call, Responder responder) override {
    service_->invoke(app, std::move(call), std::move(responder));
  }

 private:
  std::shared_ptr<SpeechService> service_;
};

}  // namespace

void SpeechService::invoke(AppHandle& app, PluginCall call, Responder responder) {
  const std::string& c = call.command;
  if (c != "start" && c != "stop" && c != "abort") {
    responder.reject(kNotSupported);
    return;
  }
  bool bad = false;
  auto session = optional_arg<std::string>(call.args, "session", bad);
  if (!session || !valid_session(*session)) {
    responder.reject(invalid(c, "session", "a session id (1 to 64 letters, digits or dashes)"));
    return;
  }
  if (c == "start") {
    start(app, call, std::move(responder));
    return;
  }
  std::vector<std::unique_ptr<Recognition>> ended;
  {
    std::lock_guard lk(m_);
    ended = take_ended_locked();
    for (auto& r : running_) {
      if (r.session != *session) continue;
      // Both calls only set a flag and wake the thread, without waiting for it, so they can be
      // made under m_.
      c == "stop" ? r.recognition->stop() : r.recognition->abort();
    }
  }
  // A session that is unknown or already over also resolves: a stop may arrive just after the end.
  responder.resolve(nullptr);
}

void SpeechService::start(AppHandle& app, const PluginCall& call, Responder responder) {
  const std::string& c = call.command;
  bool bad_lang = false, bad_continuous = false, bad_interim = false;
  // Read without a check because invoke() has already validated it.
  const std::string session = call.args["session"].get<std::string>();
  auto lang = optional_arg<std::string>(call.args, "lang", bad_lang);
  auto continuous = optional_arg<bool>(call.args, "continuous", bad_continuous);
  auto interim = optional_arg<bool>(call.args, "interimResults", bad_interim);
  if (bad_lang) return responder.reject(invalid(c, "lang", "a string"));
  if (bad_continuous) return responder.reject(invalid(c, "continuous", "a boolean"));
  if (bad_interim) return responder.reject(invalid(c, "interimResults", "a boolean"));

  if (!language_supported(lang.value_or(""))) {
    // The call itself succeeds and the refusal travels as events; the page would report a rejected
    // call as "service-not-allowed". `lang` holds a value here, since an absent one counts as
    // supported.
    responder.resolve(nullptr);
    app.emit(kSpeechEvent, [&] {
      json::Value e = event(session, "error");
      e["error"] = "language-not-supported";
      e["message"] = "speech recognition here knows English only, not " + *lang;
      return e;
    }());
    app.emit(kSpeechEvent, event(session, "end"));
    return;
  }

  // Recognitions that are over are destroyed after the lock is let go (each waits for its thread).
  std::vector<std::unique_ptr<Recognition>> ended;
  // Declared after `ended` so that it is released first: locals are destroyed in reverse order.
  // Joining under m_ would deadlock with a callback waiting for it.
  std::lock_guard lk(m_);
  // shutdown() has already emptied running_, so a recognition added now would not be joined by it.
  if (shut_down_) return responder.reject("speech recognition has ended");
  ended = take_ended_locked();
  for (auto& r : running_) {
    if (r.session == session) return responder.reject("speech session " + session + " has already started");
  }
  // One microphone: the recognition before this one ends ("aborted").
  for (auto& r : running_) r.recognition->abort();

  RecognitionOptions options;
  options.interim_results = interim.value_or(false);
  // An absent `continuous` means one utterance: the recognition ends after its first final result.
  options.single_utterance = !continuous.value_or(false);
  options.no_speech_timeout = options_.no_speech_timeout;
  if (!options_.test_source.empty()) {
    // The file is used until it has been heard; a recognition aborted before any final result
    // leaves it for the next one.
    if (test_source_heard_) {
      options.source.kind = AudioSource::Kind::Silence;
    } else {
      options.source.kind = AudioSource::Kind::File;
      options.source.file = options_.test_source;
      options.source.paced = true;
    }
  }

  // Shared with on_end, which may run on the new thread before the entry is in running_.
  auto ended_flag = std::make_shared<std::atomic<bool>>(false);
  RecognitionEvents events;
  AppHandle handle = app;
  events.on_start = [handle, session] { handle.emit(kSpeechEvent, event(session, "start")); };
  const bool from_test_file = options.source.kind == AudioSource::Kind::File;
  events.on_result = [this, handle, session, from_test_file](const std::string& transcript, bool final) {
    // A single-utterance recognition can end at its first final result, before the file's end, so
    // on_source_drained alone would not mark the file as heard.
    if (final && from_test_file) {
      std::lock_guard lk(m_);
      test_source_heard_ = true;
    }
    json::Value e = event(session, "result");
    e["transcript"] = transcript;
    e["final"] = final;
    handle.emit(kSpeechEvent, e);
  };
  events.on_error = [handle, session](const std::string& code, const std::string& message) {
    json::Value e = event(session, "error");
    e["error"] = code;
    e["message"] = message;
    handle.emit(kSpeechEvent, e);
  };
  events.on_source_drained = [this] {
    std::lock_guard lk(m_);
    test_source_heard_ = true;
  };
  events.on_end = [handle, session, ended_flag] {
    // Sent before the flag is raised, so the session id stays taken until its end event is out.
    handle.emit(kSpeechEvent, event(session, "end"));
    *ended_flag = true;
  };
  running_.push_back({session, Recognition::start(std::move(options), std::move(events)), ended_flag});
  responder.resolve(nullptr);
}

// The caller must hold m_ and let the returned recognitions go after releasing it.
std::vector<std::unique_ptr<Recognition>> SpeechService::take_ended_locked() {
  std::vector<std::unique_ptr<Recognition>> out;
  std::erase_if(running_, [&](Running& r) {
    if (!*r.ended) return false;
    out.push_back(std::move(r.recognition));
    return true;
  });
  return out;
}

// Unlike shutdown(), waits for no thread and leaves the service open to new starts.
void SpeechService::abort_all() {
  std::lock_guard lk(m_);
  for (auto& r : running_) r.recognition->abort();
}

void SpeechService::shutdown() {
  std::vector<Running> all;
  {
    std::lock_guard lk(m_);
    shut_down_ = true;
    // Swapped out under the lock, so a second call finds an empty list.
    all.swap(running_);
  }
  all.clear();  // each aborts and waits for its thread
}

std::unique_ptr<Plugin> make_speech_plugin(std::shared_ptr<SpeechService> service) {
  return std::make_unique<SpeechPlugin>(std::move(service));
}

}  // namespace tavrin::fw::speech
