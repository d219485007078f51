// Captions made from real speech: a script spoken by FFmpeg's speech synthesiser into the sound
// track of a short movie, recognised by the engine the language chooses.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>

#include <nlohmann/json.hpp>

#include "bridge/EventEmitter.h"
#include "native/media_fixtures.h"
#include "platform/speech/PocketSphinx.h"
#include "speech/TranscriptionService.h"

namespace kovane::native {
namespace {

using testing::runFfmpeg;
using testing::ScratchDir;

// Serves twice: it is the text the synthesiser speaks and the reference the recognised words are
// measured against. Changing it changes both together.
constexpr const char* kScript =
    "The quick brown fox jumps over the lazy dog. Recording the screen is easy with this program. We press the "
    "button to start and press it again to stop. The video is saved in the library where we can trim it and add "
    "captions. Speech recognition runs on this computer and never sends the sound anywhere. Thank you for "
    "watching this short demonstration of the captions.";

// Speech with no sentence end anywhere: the voice runs on for about a minute without the silence
// the recogniser's voice detector waits for to end an utterance.
constexpr const char* kRunOnScript =
    "we press the button to start and press it again to stop and the video is saved in the library where we "
    "can trim it and add captions and speech recognition runs on this computer and never sends the sound "
    "anywhere and the quick brown fox jumps over the lazy dog while recording the screen is easy with this "
    "program and we press the button to start and press it again to stop and the video is saved in the "
    "library where we can trim it and add captions and speech recognition runs on this computer and never "
    "sends the sound anywhere and the quick brown fox jumps over the lazy dog while recording the screen is "
    "easy with this program and we thank you for watching this short demonstration of the captions";

// Guards the two containers below. Events are recorded on the engine's thread while the tests read
// and write from their own.
std::mutex eventsMutex;
std::vector<std::pair<std::string, double>> progressEvents;  // job id, progress
std::map<std::string, double> cancelAtProgress;              // job id, the progress its cancel waits for

// The handler for every event the emitter sends; it keeps the progress of caption jobs and passes
// over the rest. It also triggers a cancel once a job reaches the progress a test has registered
// for it.
void recordEvent(const char* text) {
  const auto event = nlohmann::json::parse(text);
  if (event["event"] != "transcription_progress") return;
  const std::string job = event["data"]["job_id"];
  const double progress = event["data"]["progress"];
  bool cancel = false;
  {
    // The scope ends before the cancel, so this lock is not held while the service's own lock is
    // taken. Holding both would tie their order to whatever the service does when it emits.
    std::lock_guard guard(eventsMutex);
    // Recorded before the cancel is looked up, so the report that triggers the cancel is itself in
    // the list. The cancellation test counts on finding exactly that one.
    progressEvents.emplace_back(job, progress);
    if (auto at = cancelAtProgress.find(job); at != cancelAtProgress.end() && progress >= at->second) {
      // Removing the entry makes the cancel fire once for the job.
      cancelAtProgress.erase(at);
      cancel = true;
    }
  }
  // Cancelled on the engine's own thread, so the job cannot run past the point the test names.
  if (cancel) {
    // The service's lock is taken here, around the call to cancel, and not by the test that
    // registered the cancel.
    std::lock_guard guard(TranscriptionService::shared().lock);
    TranscriptionService::shared().cancel({job});
  }
}

// The list is shared by all tests of the process and is not cleared between them, so two tests
// that used one job id would see each other's reports.
std::vector<double> progressOf(const std::string& job) {
  std::lock_guard guard(eventsMutex);
  std::vector<double> out;
  for (const auto& [id, value] : progressEvents) {
    if (id == job) out.push_back(value);
  }
  return out;
}

std::vector<std::string> words(const std::string& text) {
  std::vector<std::string> out;
  std::string word;
  // The added space ends the last word; without it, text that stops on a letter would lose that
  // word.
  for (const char c : text + " ") {
    // The cast matters because std::isalpha is undefined for negative char values, which bytes
    // above 127 can be. Digits and punctuation separate words and are dropped, so case and full
    // stops don't count as errors.
    if (std::isalpha(static_cast<unsigned char>(c)) || c == '\'') {
      word += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    } else if (!word.empty()) {
      out.push_back(std::move(word));
      word.clear();
    }
  }
  return out;
}

// Word error rate: the edit distance between the word lists over the reference's length.
double wordErrorRate(const std::vector<std::string>& reference, const std::vector<std::string>& heard) {
  std::vector<std::size_t> row(heard.size() + 1);
  // The distance from an empty reference to the first j heard words is j insertions.
  for (std::size_t j = 0; j <= heard.size(); ++j) row[j] = j;
  for (std::size_t i = 1; i <= reference.size(); ++i) {
    std::size_t diagonal = row[0];
    row[0] = i;
    for (std::size_t j = 1; j <= heard.size(); ++j) {
      // Saved before the cell is overwritten: it is the previous row's value and becomes the
      // diagonal of the next column.
      const std::size_t above = row[j];
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (reference[i - 1] == heard[j - 1] ? 0 : 1)});
      diagonal = above;
    }
  }
  return static_cast<double>(row[heard.size()]) / static_cast<double>(reference.size());
}

// Shares one spoken movie between the tests, while each test gets a cache folder of its own and
// has its events recorded for as long as it runs.
class SpeechRecognition : public ::testing::Test {
 protected:
  // Runs once before the first test. The silent sound is mapped first and the speech second, so
  // captions come out right only if the engine doesn't stop at the first sound track. The picture
  // and the silence have no end of their own; -shortest ends the movie with the speech.
  static void SetUpTestSuite() {
    std::ofstream(fixtures() / "script.txt") << kScript;
    // The speech on the second sound track, as a recording's microphone, AAC as recordings carry it.
    ASSERT_TRUE(
        runFfmpeg("-f lavfi -i testsrc2=s=160x120:r=10 -f lavfi -i anullsrc=r=48000:cl=stereo -f lavfi -i "
                  "flite=textfile=" +
                  (fixtures() / "script.txt").string() +
                  ":voice=rms -map 0:v -map 1:a -map 2:a -c:v libx264 -preset ultrafast -c:a aac -shortest " +
                  speech().string()));
  }
  static ScratchDir& fixtures() {
    // A function-local static, so the folder and the movie in it last until the process ends and
    // not just for one test.
    static ScratchDir dir;
    return dir;
  }
  static std::filesystem::path speech() { return fixtures() / "speech.mp4"; }

  // The member cache is built before this body runs, so its path is ready here. A fresh folder for
  // each test means that files found in it were left by that test's jobs.
  SpeechRecognition() {
    ::setenv("XDG_CACHE_HOME", cache.path().c_str(), 1);
    EventEmitter::shared().setHandler(recordEvent);
  }
  // The handler and the variable are process-wide, so both are reset here. The body runs before
  // the cache member is destroyed, so the variable is gone before its folder is.
  ~SpeechRecognition() override {
    EventEmitter::shared().setHandler(nullptr);
    ::unsetenv("XDG_CACHE_HOME");
  }
  NativeResult<TranscriptResult> transcribe(const std::string& job, const std::filesystem::path& file,
                                            const std::string& language = "en-US") {
    return TranscriptionService::shared().transcribe({job, file.string(), language});
  }
  // A folder that was not created counts as nothing left. If it exists but can't be read, is_empty
  // answers false and the files count as left, so the doubt fails the test.
  bool speechFilesLeft() const {
    const auto folder = cache / "com.kovane.capture" / "speech";
    std::error_code ec;
    return std::filesystem::exists(folder, ec) && !std::filesystem::is_empty(folder, ec);
  }

  ScratchDir cache;
};

TEST_F(SpeechRecognition, TheSpokenScriptComesBackAsCaptionLines) {
  auto result = transcribe("job-script", speech());
  ASSERT_TRUE(result) << result.error().text();
  EXPECT_EQ(result->engine, "pocketsphinx");
  ASSERT_FALSE(result->segments.empty());
  std::string heard;
  // Below 0, so a first line that starts at 0 passes.
  double last_start = -1;
  for (const auto& line : result->segments) {
    EXPECT_GE(line.start, last_start);
    EXPECT_GT(line.end, line.start);
    last_start = line.start;
    heard += line.text + " ";
  }
  const double rate = wordErrorRate(words(kScript), words(heard));
  // The script has 66 words, so up to 16 wrong, missing or extra words are accepted.
  EXPECT_LE(rate, 0.25) << heard;

  const auto progress = progressOf("job-script");
  ASSERT_GE(progress.size(), 3u);
  for (std::size_t i = 1; i < progress.size(); ++i) EXPECT_GE(progress[i], progress[i - 1]);
  // Extraction takes the first quarter of the progress, so a value above 0.25 can only come from
  // recognition.
  EXPECT_GT(progress.back(), 0.25) << "recognition reports too";
  EXPECT_LE(progress.back(), 0.99);
  EXPECT_FALSE(speechFilesLeft());
}

// Speech that never pauses long enough for the voice detector, and a long silence, are still
// recognised a stretch at a time: the progress follows the sound instead of standing at the end
// of the extraction until the whole file has been searched.
TEST_F(SpeechRecognition, LongStretchesWithoutAnUtteranceEndStillReportProgress) {
  std::ofstream(fixtures() / "run-on.txt") << kRunOnScript;
  const auto runOn = fixtures() / "run-on.m4a";
  ASSERT_TRUE(runFfmpeg("-f lavfi -i flite=textfile=" + (fixtures() / "run-on.txt").string() + ":voice=rms -c:a aac " +
                        runOn.string()));
  const auto silence = fixtures() / "long-silence.m4a";
  ASSERT_TRUE(runFfmpeg("-f lavfi -i anullsrc=r=48000:cl=mono:d=50 -c:a aac " + silence.string()));

  struct Case {
    std::filesystem::path file;
    std::string job;
    bool speech;
  };
  for (const auto& c : {Case{runOn, "job-run-on", true}, Case{silence, "job-long-silence", false}}) {
    SCOPED_TRACE(c.job);
    const double duration = TranscriptionService::audioDuration(c.file);
    // Guards the test itself: with a shorter sound the steps checked below would be too wide to
    // show whether progress follows the sound.
    ASSERT_GT(duration, 2 * speech::PocketSphinxRecognizer::kLongestUtterance);
    auto result = transcribe(c.job, c.file);
    ASSERT_TRUE(result) << result.error().text();
    if (c.speech) {
      std::string heard;
      for (const auto& line : result->segments) heard += line.text + " ";
      EXPECT_LE(wordErrorRate(words(kRunOnScript), words(heard)), 0.3) << heard;
    } else {
      EXPECT_TRUE(result->segments.empty());
    }

    // From the end of the extraction on, no step is longer than the longest utterance's share of
    // the sound (a little more for the last window and the sound's encoding).
    const auto progress = progressOf(c.job);
    // Seeded with the end of the extraction, so the wait for the first recognition report is
    // measured like any other step.
    std::vector<double> recognition{0.25};
    for (const double p : progress) {
      if (p > 0.25) recognition.push_back(p);
    }
    ASSERT_GE(recognition.size(), 3u);
    // Recognition has the remaining 0.75 of the progress, shared out by sound length. The extra
    // half second adds 0.75 * 0.5 / 50 = 0.0075 for the 50 s of silence.
    const double longestStep = 0.75 * (speech::PocketSphinxRecognizer::kLongestUtterance + 0.5) / duration;
    for (std::size_t i = 1; i < recognition.size(); ++i) {
      EXPECT_GE(recognition[i], recognition[i - 1]);
      EXPECT_LE(recognition[i] - recognition[i - 1], longestStep) << "at " << recognition[i - 1];
    }
    // The last report may stop up to one step short of 0.99, but a larger gap would mean that a
    // stretch at the end went unreported.
    EXPECT_GE(recognition.back(), 0.99 - longestStep);
  }
}

// Sound without speech is a success with no lines, while a file without a sound track is an error.
TEST_F(SpeechRecognition, SilenceAndSoundlessFilesEndCleanly) {
  const auto silent = fixtures() / "silent.m4a";
  ASSERT_TRUE(runFfmpeg("-f lavfi -i anullsrc=r=48000:cl=mono:d=2 -c:a aac " + silent.string()));
  const auto picture = fixtures() / "picture.mp4";
  ASSERT_TRUE(runFfmpeg("-f lavfi -i testsrc2=s=160x120:r=10:d=1 -c:v libx264 -preset ultrafast " + picture.string()));
  const auto text = fixtures() / "notes.mp4";
  std::ofstream(text) << "not a movie";

  auto quiet = transcribe("job-silent", silent);
  ASSERT_TRUE(quiet) << quiet.error().text();
  EXPECT_TRUE(quiet->segments.empty());

  struct Case {
    std::filesystem::path file;
    std::string language;
    std::string error;
  };
  // Only the start of the message is compared. For the text file the reason after the colon is
  // left open.
  const Case cases[] = {
      {picture, "en-US", "TranscriptionFailed: This recording has no sound to make captions from."},
      {text, "en-US", "TranscriptionFailed: Captions couldn't be made: "},
      {speech(), "de-DE", "NotSupported: German (Germany) has no on-device speech recognition"},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.error);
    // The counter gives each failing job its own id.
    auto failed = transcribe("job-fails-" + std::to_string(n++), c.file, c.language);
    ASSERT_FALSE(failed);
    EXPECT_TRUE(failed.error().text().starts_with(c.error)) << failed.error().text();
  }
  EXPECT_FALSE(speechFilesLeft());
}

TEST_F(SpeechRecognition, ACancelledJobStopsAndLeavesNothing) {
  // Extraction ends at 0.25, so 0.1 falls inside it and 0.3 inside recognition.
  for (const double cancelAt : {0.1, 0.3}) {  // while extracting, while recognising
    SCOPED_TRACE(cancelAt);
    const std::string job = "job-cancel-" + std::to_string(cancelAt);
    {
      std::lock_guard guard(eventsMutex);
      // Registered before the job starts, because transcribe returns only when the job has ended
      // and the reports arrive in the meantime.
      cancelAtProgress[job] = cancelAt;
    }
    auto ended = transcribe(job, speech());
    ASSERT_FALSE(ended);
    EXPECT_EQ(ended.error().text(), "Cancelled: Making captions was cancelled");
    const auto progress = progressOf(job);
    ASSERT_FALSE(progress.empty());
    EXPECT_GE(progress.back(), cancelAt);
    // The one report at or past the mark is the one that triggered the cancel; a second would mean
    // the job went on working.
    EXPECT_EQ(std::count_if(progress.begin(), progress.end(), [&](double p) { return p >= cancelAt; }), 1)
        << "nothing is reported after the cancel";
    EXPECT_FALSE(speechFilesLeft());
  }
}

}  // namespace
}  // namespace kovane::native
