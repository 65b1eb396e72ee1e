// One recognition: a GStreamer pipeline from the audio source to the PocketSphinx element, driven
// from a thread of its own that reads the pipeline's bus.
#include "framework/speech/recognizer.hpp"

#include <dlfcn.h>
#include <gst/gst.h>
#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace tavrin::fw::speech {
namespace {

using Clock = std::chrono::steady_clock;

constexpr const char* kWake = "tavrin-speech-wake";
constexpr const char* kRecognizer = "asr";
constexpr const char* kSource = "source";
// What the recognizer takes: 16 kHz mono signed 16-bit samples.
constexpr const char* kSpeechCaps = "audio/x-raw,format=S16LE,rate=16000,channels=1";
// Silence comes in buffers of 0.1 s.
constexpr const char* kSilence = "audiotestsrc wave=silence samplesperbuffer=1600";
// Sources the default microphone may need, best first: PulseAudio's (PipeWire serves it too), ALSA's.
constexpr const char* kMicrophones[] = {"pulsesrc", "alsasrc"};

// The recognizer's library writes its whole configuration to standard error each time a
// recognition starts; its log is turned off once the element's plugin is loaded (when the library
// is not the one expected, the log stays).
void quiet_recognizer_log() {
  GstPlugin* plugin = gst_plugin_load_by_name("pocketsphinx");
  if (!plugin) return;
  gst_object_unref(plugin);
  void* lib = dlopen("libsphinxbase.so.3", RTLD_LAZY | RTLD_NOLOAD);
  if (!lib) return;
  using SetLog = FILE* (*)(FILE*);
  if (auto set_log = reinterpret_cast<SetLog>(dlsym(lib, "err_set_logfp"))) set_log(nullptr);
  dlclose(lib);
}

// GStreamer is set up once per process; the outcome is kept.
const std::optional<std::string>& init_failure() {
  static const std::optional<std::string> failure = []() -> std::optional<std::string> {
    GError* error = nullptr;
    if (gst_init_check(nullptr, nullptr, &error)) {
      quiet_recognizer_log();
      return std::nullopt;
    }
    std::string text = error ? error->message : "unknown error";
    if (error) g_error_free(error);
    return text;
  }();
  return failure;
}

std::string trimmed(const char* text) {
  std::string s = text ? text : "";
  const char* space = " \t\r\n";
  auto first = s.find_first_not_of(space);
  if (first == std::string::npos) return {};
  return s.substr(first, s.find_last_not_of(space) - first + 1);
}

std::string error_text(GstMessage* message) {
  GError* error = nullptr;
  gchar* debug = nullptr;
  gst_message_parse_error(message, &error, &debug);
  std::string text = error ? error->message : "unknown error";
  if (error) g_error_free(error);
  g_free(debug);
  return text;
}

// The recognizer and the sink after the audio; `paced` holds it to the speed of speech.
std::string tail(bool paced) {
  return std::string(paced ? "clocksync ! " : "") + "pocketsphinx name=" + kRecognizer + " ! fakesink sync=false";
}

struct Failure {
  std::string code;
  std::string message;
};

struct Built {
  GstElement* pipeline = nullptr;
  std::optional<Failure> failure;
};

GstElement* parse(const std::string& description, std::string& error_out) {
  GError* error = nullptr;
  GstElement* pipeline = gst_parse_launch(description.c_str(), &error);
  if (error) {
    error_out = error->message;
    g_error_free(error);
    if (pipeline) gst_object_unref(pipeline);
    return nullptr;
  }
  return pipeline;
}

// The first error waiting on the pipeline's bus, if any.
std::string pending_error(GstElement* pipeline) {
  GstBus* bus = gst_element_get_bus(pipeline);
  GstMessage* m = gst_bus_pop_filtered(bus, GST_MESSAGE_ERROR);
  std::string text = m ? error_text(m) : "the source did not start";
  if (m) gst_message_unref(m);
  gst_object_unref(bus);
  return text;
}

// Builds the pipeline and sets it playing. The microphone is the first source element that opens.
Built build(const AudioSource& source) {
  if (!gst_element_factory_find("pocketsphinx")) {
    return {nullptr, Failure{"service-not-allowed", "speech recognition needs GStreamer's pocketsphinx element"}};
  }
  std::vector<std::string> descriptions;
  switch (source.kind) {
    case AudioSource::Kind::Microphone:
      for (const char* factory : kMicrophones) {
        GstElementFactory* f = gst_element_factory_find(factory);
        if (!f) continue;
        gst_object_unref(f);
        descriptions.push_back(std::string(factory) + " name=" + kSource + " ! queue ! audioconvert ! audioresample ! " +
                               tail(false));
      }
      if (descriptions.empty()) return {nullptr, Failure{"audio-capture", "no audio source element is installed"}};
      break;
    case AudioSource::Kind::File:
      descriptions.push_back(std::string("filesrc name=") + kSource + " ! wavparse ! audioconvert ! audioresample ! " +
                             tail(source.paced));
      break;
    case AudioSource::Kind::Silence:
      descriptions.push_back(std::string(kSilence) + " name=" + kSource + " ! " + kSpeechCaps + " ! " + tail(true));
      break;
  }
  std::string last_error;
  for (const auto& description : descriptions) {
    GstElement* pipeline = parse(description, last_error);
    if (!pipeline) continue;
    GstElement* src = gst_bin_get_by_name(GST_BIN(pipeline), kSource);
    if (source.kind == AudioSource::Kind::File) {
      g_object_set(src, "location", source.file.c_str(), nullptr);
    } else if (source.kind == AudioSource::Kind::Microphone && !source.device.empty()) {
      g_object_set(src, "device", source.device.c_str(), nullptr);
    }
    gst_object_unref(src);
    if (gst_element_set_state(pipeline, GST_STATE_PLAYING) != GST_STATE_CHANGE_FAILURE) return {pipeline, std::nullopt};
    last_error = pending_error(pipeline);
    gst_element_set_state(pipeline, GST_STATE_NULL);
    gst_object_unref(pipeline);
  }
  return {nullptr, Failure{"audio-capture", "the audio source could not be opened: " + last_error}};
}

}  // namespace

struct Recognition::Shared {
  RecognitionOptions options;
  RecognitionEvents events;
  std::atomic<bool> stop_requested{false};
  std::atomic<bool> abort_requested{false};
  std::mutex bus_mutex;
  GstBus* bus = nullptr;  // under bus_mutex, while the pipeline runs
  std::thread thread;

  void wake() {
    std::lock_guard lk(bus_mutex);
    if (bus) gst_bus_post(bus, gst_message_new_application(nullptr, gst_structure_new_empty(kWake)));
  }

  void fail(const Failure& f) {
    if (events.on_error) events.on_error(f.code, f.message);
  }

  // Runs the pipeline until it ends; the outcome is reported through the events.
  void listen(GstElement* pipeline) {
    GstElement* recognizer = gst_bin_get_by_name(GST_BIN(pipeline), kRecognizer);
    // The source opened: audio comes (a file's hypotheses may come before the pipeline has
    // reached its playing state).
    if (events.on_start) events.on_start();
    bool heard = false, eos_sent = false;
    std::string last_interim;
    // The latest hypothesis no final result has followed yet: what was heard, should the
    // recognizer end without its final result.
    std::string unfinished;
    // Ended by the source's end or by the end asked for, not by an error or an abort.
    bool ended = false;
    // A file fed as fast as it is read ends with its end, however long the recognizer takes for
    // it: a busy machine may give the first hypothesis later than the time allowed a live source.
    const bool live = options.source.kind != AudioSource::Kind::File || options.source.paced;
    std::optional<Clock::time_point> deadline;
    if (live) deadline = Clock::now() + options.no_speech_timeout;
    GstBus* own_bus = nullptr;
    {
      std::lock_guard lk(bus_mutex);
      own_bus = bus;
    }
    for (;;) {
      if (abort_requested) {
        fail({"aborted", "recognition was aborted"});
        break;
      }
      const auto now = Clock::now();
      // Quiet for the time allowed after words were heard: the utterance ends with the final
      // result of what was heard, as a stop does. Only a source that gave no words at all ends
      // with "no-speech".
      const bool quiet_after_words = deadline && now >= *deadline && heard && !eos_sent;
      if ((stop_requested || quiet_after_words) && !eos_sent) {
        // The recognizer ends the utterance it is in and posts its final hypothesis.
        eos_sent = true;
        deadline = Clock::now() + options.stop_limit;
        gst_element_send_event(pipeline, gst_event_new_eos());
      }
      if (deadline && Clock::now() >= *deadline) {
        if (!eos_sent) fail({"no-speech", "no speech was heard"});
        ended = eos_sent;
        break;
      }
      GstClockTime wait = GST_CLOCK_TIME_NONE;
      if (deadline) {
        const auto left = std::chrono::duration_cast<std::chrono::nanoseconds>(*deadline - Clock::now());
        wait = static_cast<GstClockTime>(std::max<std::int64_t>(0, left.count()));
      }
      GstMessage* m = gst_bus_timed_pop(own_bus, wait);
      if (!m) continue;
      bool done = false;
      switch (GST_MESSAGE_TYPE(m)) {
        case GST_MESSAGE_ERROR: {
          const bool from_recognizer = GST_MESSAGE_SRC(m) == GST_OBJECT(recognizer);
          fail({from_recognizer ? "service-not-allowed" : "audio-capture", error_text(m)});
          done = true;
          break;
        }
        case GST_MESSAGE_EOS:
          // The file's end (or the end asked for by stop()).
          if (!eos_sent && options.source.kind == AudioSource::Kind::File && events.on_source_drained) {
            events.on_source_drained();
          }
          if (!heard && !stop_requested) fail({"no-speech", "no speech was heard"});
          ended = true;
          done = true;
          break;
        case GST_MESSAGE_ELEMENT: {
          const GstStructure* s = gst_message_get_structure(m);
          if (GST_MESSAGE_SRC(m) != GST_OBJECT(recognizer) || !s || !gst_structure_has_name(s, "pocketsphinx")) break;
          gboolean final = FALSE;
          gst_structure_get_boolean(s, "final", &final);
          std::string text = trimmed(gst_structure_get_string(s, "hypothesis"));
          if (text.empty()) break;  // silence or noise: nothing was heard
          heard = true;
          if (live && !eos_sent) deadline = Clock::now() + options.no_speech_timeout;
          if (final) {
            last_interim.clear();
            unfinished.clear();
            if (events.on_result) events.on_result(text, true);
            if (options.single_utterance) done = true;
          } else {
            unfinished = text;
            if (options.interim_results && text != last_interim) {
              last_interim = text;
              if (events.on_result) events.on_result(text, false);
            }
          }
          break;
        }
        default:
          break;
      }
      gst_message_unref(m);
      if (done) break;
    }
    // A busy machine can keep the recognizer from its final result within the time it is given:
    // the words heard are not lost, the latest hypothesis is the final result.
    if (ended && !unfinished.empty() && events.on_result) events.on_result(unfinished, true);
    gst_object_unref(recognizer);
  }

  void run() {
    pthread_setname_np(pthread_self(), "speech");
    if (const auto& failure = init_failure()) {
      fail({"service-not-allowed", "GStreamer could not be set up: " + *failure});
    } else if (abort_requested) {
      fail({"aborted", "recognition was aborted"});
    } else {
      Built built = build(options.source);
      if (built.failure) {
        fail(*built.failure);
      } else {
        {
          std::lock_guard lk(bus_mutex);
          bus = gst_element_get_bus(built.pipeline);
        }
        listen(built.pipeline);
        {
          std::lock_guard lk(bus_mutex);
          gst_object_unref(bus);
          bus = nullptr;
        }
        gst_element_set_state(built.pipeline, GST_STATE_NULL);
        gst_object_unref(built.pipeline);
      }
    }
    if (events.on_end) events.on_end();
  }
};

std::unique_ptr<Recognition> Recognition::start(RecognitionOptions options, RecognitionEvents events) {
  auto shared = std::make_shared<Shared>();
  shared->options = std::move(options);
  shared->events = std::move(events);
  shared->thread = std::thread([shared] { shared->run(); });
  return std::unique_ptr<Recognition>(new Recognition(shared));
}

Recognition::~Recognition() {
  abort();
  if (shared_->thread.get_id() == std::this_thread::get_id()) {
    shared_->thread.detach();  // destroyed from one of its own events
  } else if (shared_->thread.joinable()) {
    shared_->thread.join();
  }
}

void Recognition::stop() {
  shared_->stop_requested = true;
  shared_->wake();
}

void Recognition::abort() {
  shared_->abort_requested = true;
  shared_->wake();
}

}  // namespace tavrin::fw::speech
