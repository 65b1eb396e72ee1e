#pragma once
// Speech recognition on this computer: GStreamer carries the audio (the default microphone, or a
// WAV file) to its PocketSphinx element with the US English model; nothing leaves the machine.
// This header includes no GStreamer header.
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

namespace tavrin::fw::speech {

struct AudioSource {
  enum class Kind {
    Microphone,  // the desktop's default audio source (PulseAudio or PipeWire, else ALSA)
    File,        // a WAV file
    Silence,     // endless silence at the speed of speech
  };
  Kind kind = Kind::Microphone;
  // Microphone: the device the source element opens; empty for the default one.
  std::string device;
  // File: the WAV file, whose end ends the recognition (with its final result); `paced` feeds it
  // at the speed of speech, as a microphone would.
  std::filesystem::path file;
  bool paced = false;
};

struct RecognitionOptions {
  AudioSource source;
  bool interim_results = true;
  bool single_utterance = false;  // ends after the first final result
  // A live source (a microphone, silence, a paced file) without a hypothesis for this long,
  // counted from the start and from each hypothesis, ends the recognition: with "no-speech" when
  // nothing was heard, else with the final result of what was heard. A file read as fast as it
  // goes ends with its end.
  std::chrono::milliseconds no_speech_timeout{8000};
  // Once the recognition is to end (a stop, or quiet after words), the recognizer's final result
  // is waited for this long; without it by then, the latest hypothesis is the final result.
  std::chrono::milliseconds stop_limit{5000};
};

// Called on the recognition's own thread, one at a time.
struct RecognitionEvents {
  std::function<void()> on_start;  // audio capture has begun
  std::function<void(const std::string& transcript, bool final)> on_result;
  // A standard error code ("audio-capture", "no-speech", "aborted", "service-not-allowed") and a
  // text for people; the recognition ends after it.
  std::function<void(const std::string& code, const std::string& message)> on_error;
  std::function<void()> on_source_drained;  // File: the recognizer has heard it to its end
  std::function<void()> on_end;             // last, exactly once
};

class Recognition {
 public:
  // Starts at once on a thread of its own.
  static std::unique_ptr<Recognition> start(RecognitionOptions options, RecognitionEvents events);
  // Aborts (when still running) and waits for the thread, except on that thread itself.
  ~Recognition();

  // Stops listening: the audio heard so far still gives its final result, then the end.
  void stop();
  // Stops at once: no more results; the error "aborted", then the end.
  void abort();

  struct Shared;

 private:
  explicit Recognition(std::shared_ptr<Shared> shared) : shared_(std::move(shared)) {}
  std::shared_ptr<Shared> shared_;
};

}  // namespace tavrin::fw::speech
