// Recognition over GStreamer and PocketSphinx, fed WAV files made at test time.
#include "framework/speech/recognizer.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>

#include "test_audio.hpp"

using namespace tavrin;
using fw::speech::AudioSource;
using fw::speech::Recognition;
using fw::speech::RecognitionOptions;

namespace {

// What a recognition reported, in order: "start", "interim:<text>", "final:<text>",
// "error:<code>", "drained", "end".
class Recorded {
 public:
  fw::speech::RecognitionEvents events() {
    fw::speech::RecognitionEvents e;
    e.on_start = [this] { add("start"); };
    e.on_result = [this](const std::string& text, bool final) { add((final ? "final:" : "interim:") + text); };
    e.on_error = [this](const std::string& code, const std::string&) { add("error:" + code); };
    e.on_source_drained = [this] { add("drained"); };
    e.on_end = [this] { add("end"); };
    return e;
  }
  // Waits for the first event that starts with `prefix`. The bound only catches a hang: beside a
  // CPU hog a sentence took more than a minute.
  bool wait_for(const std::string& prefix) {
    std::unique_lock lk(m_);
    return cv_.wait_for(lk, std::chrono::minutes(4), [&] {
      for (const auto& e : list_)
        if (e.rfind(prefix, 0) == 0) return true;
      return false;
    });
  }
  std::vector<std::string> list() {
    std::lock_guard lk(m_);
    return list_;
  }
  std::vector<std::string> with(const std::string& prefix) {
    std::vector<std::string> out;
    for (const auto& e : list())
      if (e.rfind(prefix, 0) == 0) out.push_back(e);
    return out;
  }

 private:
  void add(std::string e) {
    std::lock_guard lk(m_);
    list_.push_back(std::move(e));
    cv_.notify_all();
  }
  std::mutex m_;
  std::condition_variable cv_;
  std::vector<std::string> list_;
};

RecognitionOptions file_source(const std::filesystem::path& file, bool paced = false) {
  RecognitionOptions o;
  o.source.kind = AudioSource::Kind::File;
  o.source.file = file;
  o.source.paced = paced;
  return o;
}

}  // namespace

TEST(Recognition, HearsTheWordsOfASpokenSentence) {
  test::AudioDir dir;
  auto wav = test::spoken_wav(dir.path, "sentence", "send the weekly report");
  Recorded got;
  auto r = Recognition::start(file_source(wav), got.events());
  ASSERT_TRUE(got.wait_for("end"));
  auto events = got.list();
  EXPECT_EQ(events.front(), "start");
  EXPECT_EQ(events.back(), "end");
  EXPECT_FALSE(got.with("interim:").empty()) << "hypotheses while the words come";
  auto finals = got.with("final:");
  ASSERT_EQ(finals.size(), 1u) << ::testing::PrintToString(events);
  EXPECT_NE(finals[0].find("weekly report"), std::string::npos) << finals[0];
  EXPECT_TRUE(got.with("error:").empty()) << ::testing::PrintToString(events);
  EXPECT_EQ(got.with("drained").size(), 1u);
}

TEST(Recognition, InterimHypothesesOnlyWhenAskedFor) {
  test::AudioDir dir;
  auto wav = test::spoken_wav(dir.path, "sentence", "send the weekly report");
  auto options = file_source(wav);
  options.interim_results = false;
  Recorded got;
  auto r = Recognition::start(options, got.events());
  ASSERT_TRUE(got.wait_for("end"));
  EXPECT_TRUE(got.with("interim:").empty()) << ::testing::PrintToString(got.list());
  EXPECT_EQ(got.with("final:").size(), 1u) << ::testing::PrintToString(got.list());
}

// Nothing heard: the end of a silent file, or a microphone that hears only silence for the time
// allowed (8 s), ends the recognition with "no-speech".
TEST(Recognition, EndsWithNoSpeechWhenNothingIsHeard) {
  test::AudioDir dir;
  RecognitionOptions silent_file = file_source(test::silent_wav(dir.path, "silence", 8));
  RecognitionOptions quiet_room;
  quiet_room.source.kind = AudioSource::Kind::Silence;
  ASSERT_EQ(quiet_room.no_speech_timeout, std::chrono::seconds(8));
  struct Case {
    const char* name;
    RecognitionOptions options;
  };
  for (const Case& c : {Case{"eight seconds of silence in a file", silent_file}, Case{"a quiet microphone", quiet_room}}) {
    SCOPED_TRACE(c.name);
    Recorded got;
    const auto began = std::chrono::steady_clock::now();
    auto r = Recognition::start(c.options, got.events());
    ASSERT_TRUE(got.wait_for("end"));
    auto events = got.list();
    EXPECT_EQ(got.with("error:"), std::vector<std::string>{"error:no-speech"}) << ::testing::PrintToString(events);
    EXPECT_TRUE(got.with("final:").empty() && got.with("interim:").empty()) << ::testing::PrintToString(events);
    EXPECT_EQ(events.back(), "end");
    if (c.options.source.kind == AudioSource::Kind::Silence) {
      EXPECT_GE(std::chrono::steady_clock::now() - began, c.options.no_speech_timeout) << "the whole time allowed";
    }
  }
}

// A machine too busy to keep up gives hypotheses later than the time allowed a live source. A
// file read as fast as it goes still ends with its end and the final result of its words, not
// with "no-speech".
TEST(Recognition, AFileReadAsFastAsItGoesIsNotCutOffByTheTimeAllowed) {
  test::AudioDir dir;
  auto options = file_source(test::spoken_wav(dir.path, "sentence", "send the weekly report"));
  options.no_speech_timeout = std::chrono::milliseconds(1);  // every hypothesis comes later
  Recorded got;
  auto r = Recognition::start(options, got.events());
  ASSERT_TRUE(got.wait_for("end"));
  auto events = got.list();
  EXPECT_TRUE(got.with("error:").empty()) << ::testing::PrintToString(events);
  auto finals = got.with("final:");
  ASSERT_EQ(finals.size(), 1u) << ::testing::PrintToString(events);
  EXPECT_NE(finals[0].find("weekly report"), std::string::npos) << finals[0];
  EXPECT_EQ(got.with("drained").size(), 1u);
}

TEST(Recognition, WithoutAnAudioSourceFailsWithAudioCapture) {
  RecognitionOptions no_device;
  no_device.source.device = "tavrin-test-no-such-device";
  RecognitionOptions no_file = file_source("/nonexistent/tavrin-test.wav");
  for (const auto& options : {no_device, no_file}) {
    SCOPED_TRACE(options.source.kind == AudioSource::Kind::Microphone ? "a microphone that does not exist"
                                                                        : "a file that does not exist");
    Recorded got;
    auto r = Recognition::start(options, got.events());
    ASSERT_TRUE(got.wait_for("end"));
    EXPECT_EQ(got.list(), (std::vector<std::string>{"error:audio-capture", "end"}));
  }
}

// A sentence fed at the speed of speech and stopped at its first words, which `got` records to the
// end. The stop is what ends it: a busy machine may be slower to the first words than a quiet room.
static void stop_at_first_words(Recorded& got, std::chrono::milliseconds stop_limit = RecognitionOptions{}.stop_limit) {
  test::AudioDir dir;
  auto options = file_source(test::spoken_wav(dir.path, "sentence", "send the weekly report to the sales team"), /*paced=*/true);
  options.no_speech_timeout = std::chrono::minutes(1);
  options.stop_limit = stop_limit;
  auto r = Recognition::start(options, got.events());
  ASSERT_TRUE(got.wait_for("interim:"));
  r->stop();
  ASSERT_TRUE(got.wait_for("end"));
}

// Stopping while words come still gives the final result of what was heard, and no error.
TEST(Recognition, StopEndsWithTheFinalResultOfWhatWasHeard) {
  Recorded got;
  ASSERT_NO_FATAL_FAILURE(stop_at_first_words(got));
  auto events = got.list();
  EXPECT_EQ(got.with("final:").size(), 1u) << ::testing::PrintToString(events);
  EXPECT_TRUE(got.with("error:").empty()) << ::testing::PrintToString(events);
  EXPECT_TRUE(got.with("drained").empty()) << "stopped before the file's end";
}

// A recognizer slower to its final result than the stop allows (a busy machine) still gives what
// it heard: its latest hypothesis is the final result.
TEST(Recognition, AStopThatOutlastsItsLimitEndsWithTheLatestHypothesis) {
  Recorded got;
  // No final result comes in time.
  ASSERT_NO_FATAL_FAILURE(stop_at_first_words(got, std::chrono::milliseconds(0)));
  auto events = got.list();
  auto interims = got.with("interim:");
  auto finals = got.with("final:");
  ASSERT_EQ(finals.size(), 1u) << ::testing::PrintToString(events);
  ASSERT_FALSE(interims.empty());
  EXPECT_EQ(finals[0].substr(6), interims.back().substr(8)) << ::testing::PrintToString(events);
  EXPECT_TRUE(got.with("error:").empty()) << ::testing::PrintToString(events);
  EXPECT_EQ(events.back(), "end");
}

TEST(Recognition, AbortEndsAtOnceWithoutResults) {
  test::AudioDir dir;
  auto wav = test::spoken_wav(dir.path, "sentence", "send the weekly report");
  Recorded got;
  auto r = Recognition::start(file_source(wav, /*paced=*/true), got.events());
  ASSERT_TRUE(got.wait_for("start"));
  r->abort();
  ASSERT_TRUE(got.wait_for("end"));
  auto events = got.list();
  EXPECT_EQ(got.with("final:").size(), 0u) << ::testing::PrintToString(events);
  ASSERT_GE(events.size(), 2u);
  EXPECT_EQ(events[events.size() - 2], "error:aborted");
  EXPECT_EQ(events.back(), "end");
}

// Destroying a recognition that runs aborts it and waits for its end.
TEST(Recognition, DestroyedWhileRunningItEndsFirst) {
  Recorded got;
  RecognitionOptions quiet_room;
  quiet_room.source.kind = AudioSource::Kind::Silence;
  auto r = Recognition::start(quiet_room, got.events());
  ASSERT_TRUE(got.wait_for("start"));
  r.reset();
  EXPECT_EQ(got.list(), (std::vector<std::string>{"start", "error:aborted", "end"}));
}
