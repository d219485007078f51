// The transcription service's jobs, languages and speech files, with a stand-in engine where the
// sound does not matter.
#include "speech/TranscriptionService.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <condition_variable>
#include <fstream>
#include <future>

#include "native/media_fixtures.h"
#include "platform/glib/PreferredLanguages.h"
#include "speech/SpeechLanguages.h"

namespace kovane::native {
namespace {

using testing::ScratchDir;

// An engine that answers with `answer`, optionally waiting until let go or cancelled.
class StandInEngine : public SpeechEngine {
 public:
  std::string_view engineId() const override { return "stand_in"; }
  // Reports progress, marks itself started, then waits while hold is set. Afterwards it gives the
  // cancelled error or the prepared answer, depending on failOnCancel. The path and the language
  // are ignored, so the media file needs no real sound.
  NativeResult<std::vector<RecognizedPiece>> transcribe(const std::filesystem::path&, const std::string&,
                                                        const Progress& progress,
                                                        const IsCancelled& isCancelled) override {
    // Called before the mutex is taken, so the progress callback never runs under this engine's
    // lock.
    progress(0.5);
    std::unique_lock lock(mutex);
    started = true;
    changed.notify_all();
    while (hold && !(stopOnCancel && isCancelled())) changed.wait_for(lock, std::chrono::milliseconds(10));
    // With failOnCancel off, a cancelled run still hands back its answer, which leaves it to the
    // service to notice the cancellation.
    if (isCancelled() && failOnCancel)
      return std::unexpected(NativeError(ErrorCode::cancelled, "Making captions was cancelled"));
    return answer;
  }
  // Returns once transcribe has been entered, at once if that has already happened. Tests call it
  // before they cancel or start a second job, so that they meet a job that is really running.
  void waitStarted() {
    std::unique_lock lock(mutex);
    changed.wait(lock, [&] { return started; });
  }
  // Sends no notification: the waiting loop wakes at least every 10 ms and then sees that hold is
  // cleared.
  void release() {
    std::lock_guard lock(mutex);
    hold = false;
  }

  // Guards hold and started, which two threads use. The other settings are read without a
  // handover, so set them before the engine is passed to run().
  std::mutex mutex;
  std::condition_variable changed;
  bool hold = false;
  bool started = false;
  bool failOnCancel = true;
  bool stopOnCancel = true;  // else it runs on until let go
  // The words carry their leading space, as pieces to be joined into a line: these two become
  // "hello world", starting at 0.5.
  NativeResult<std::vector<RecognizedPiece>> answer =
      std::vector<RecognizedPiece>{{" hello", 0.5, 0.9}, {" world", 1.0, 1.4}};
};

// Runs jobs on the one shared service with an engine given by the test. The service outlives each
// test, so the tests use different job ids to keep a remembered cancellation or a running job from
// reaching another test.
class Transcription : public ::testing::Test {
 protected:
  // The path has to be an existing file to pass the service's checks; its content is never read as
  // sound. Member initialisers run before this body, so media is already set.
  Transcription() { std::ofstream(media) << "sound"; }
  NativeResult<TranscriptResult> run(const std::string& job, std::shared_ptr<StandInEngine> engine,
                                     std::string language = "en-US") {
    return service().transcribe({job, media.string(), std::move(language)}, std::move(engine));
  }
  // The service's cancel is called with its lock held, and here the test has to take that lock
  // itself.
  static void cancel(const std::string& job) {
    std::lock_guard guard(service().lock);
    service().cancel({job});
  }
  static TranscriptionService& service() { return TranscriptionService::shared(); }
  // Must stay declared before media, whose initialiser uses it.
  ScratchDir dir;
  std::filesystem::path media = dir / "talk.mp4";
};

// The underscore form comes back unchanged although other parts of the service write en-US. Both
// pieces land in one segment, which takes its start from the first piece and loses the leading
// space.
TEST_F(Transcription, AJobGivesItsLinesWithTheLanguageAsAskedFor) {
  auto result = run("job-ok", std::make_shared<StandInEngine>(), "en_US");
  ASSERT_TRUE(result) << result.error().text();
  EXPECT_EQ(result->language, "en_US");
  EXPECT_EQ(result->engine, "stand_in");
  ASSERT_EQ(result->segments.size(), 1u);
  EXPECT_EQ(result->segments[0].text, "hello world");
  EXPECT_EQ(result->segments[0].start, 0.5);
}

// A folder is answered like a missing file, although it exists: only a file will do. The refusals
// come with an engine at hand, so they are about the request and not about a missing model.
TEST_F(Transcription, RequestsAreCheckedBeforeAnyJob) {
  struct Case {
    TranscribeParams params;
    std::string error;
  };
  const Case cases[] = {
      {{"", media.string(), "en-US"}, "InvalidRequest: job_id must not be empty"},
      {{"j", "talk.mp4", "en-US"}, "InvalidRequest: path must be an absolute POSIX path"},
      {{"j", (dir / "gone.mp4").string(), "en-US"}, "IoError: File does not exist"},
      {{"j", dir.path().string(), "en-US"}, "IoError: File does not exist"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.error);
    auto refused = service().transcribe(c.params, std::make_shared<StandInEngine>());
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().text(), c.error);
  }
}

// A cancellation may arrive before its job does, so the service remembers the id. The first run
// uses that memory up, and the second run with the same id goes through.
TEST_F(Transcription, ACancellationBeforeTheStartEndsThatJobOnly) {
  cancel("job-early");
  auto cancelled = run("job-early", std::make_shared<StandInEngine>());
  ASSERT_FALSE(cancelled);
  EXPECT_EQ(cancelled.error().text(), "Cancelled: Making captions was cancelled");
  EXPECT_TRUE(run("job-early", std::make_shared<StandInEngine>())) << "the id can be used again";
}

TEST_F(Transcription, OneJobAnIdAndACancellationReachesTheRunningOne) {
  auto engine = std::make_shared<StandInEngine>();
  engine->hold = true;
  // The engine has to stay busy until release(). If it stopped on cancellation, the job could end
  // before the second half of the flood, and the test would no longer show that its cancellation
  // is kept.
  engine->stopOnCancel = false;
  auto first = std::async(std::launch::async, [&] { return run("job-busy", engine); });
  // Without this wait the second run could arrive first and be the one that is accepted.
  engine->waitStarted();
  auto twice = run("job-busy", std::make_shared<StandInEngine>());
  ASSERT_FALSE(twice);
  EXPECT_EQ(twice.error().text(), "InvalidState: Captions are already being made for this job");

  // A flood of cancellations for jobs that never ran forgets those, never the running job's.
  for (int i = 0; i < 300; ++i) cancel("never-" + std::to_string(i));
  // Sent between two floods of 300, so the running job's cancellation must survive being neither
  // the oldest nor the newest one remembered.
  cancel("job-busy");
  for (int i = 300; i < 600; ++i) cancel("never-" + std::to_string(i));
  // Only now does the engine ask whether it was cancelled, after the last of the 600 other ids.
  engine->release();
  auto ended = first.get();
  ASSERT_FALSE(ended);
  EXPECT_EQ(ended.error().text(), "Cancelled: Making captions was cancelled");
}

TEST_F(Transcription, ACancellationNoticedAfterTheEngineFinishedStillCancels) {
  auto engine = std::make_shared<StandInEngine>();
  engine->hold = true;
  // The engine returns a good answer despite the cancellation, so the service must check once more
  // after the engine is done. No release() is needed here, because stopOnCancel still ends the
  // wait.
  engine->failOnCancel = false;
  auto job = std::async(std::launch::async, [&] { return run("job-late", engine); });
  engine->waitStarted();
  cancel("job-late");
  auto ended = job.get();
  ASSERT_FALSE(ended);
  EXPECT_EQ(ended.error().text(), "Cancelled: Making captions was cancelled");
}

// An error that already has the transcription code keeps its text as it is. A platform error gets
// that code and an opening that says what failed. A cancelled task gets the same opening but keeps
// the code Cancelled, so callers can still tell it from a failure.
TEST_F(Transcription, EngineFailuresAreTheCallersInTheirOwnWords) {
  struct Case {
    NativeError error;
    std::string text;
  };
  const Case cases[] = {
      {NativeError(ErrorCode::transcriptionFailed, "This recording has no sound to make captions from."),
       "TranscriptionFailed: This recording has no sound to make captions from."},
      {NativeError::platform("the speech model could not be loaded"),
       "TranscriptionFailed: Captions couldn't be made: the speech model could not be loaded"},
      {NativeError::taskCancelled(), "Cancelled: Captions couldn't be made: cancelled"},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto engine = std::make_shared<StandInEngine>();
    engine->answer = std::unexpected(c.error);
    // A fresh id for each case keeps the runs independent of each other.
    auto failed = run("job-fails-" + std::to_string(n++), engine);
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().text(), c.text);
  }
}

TEST(KeptPieces, ALaterResultKeepsOnlyWhatStartsAfterTheSoundKept) {
  KeptPieces kept;
  // The sound kept now ends at 2.0, which puts the limit for the next commit at 1.99. There " two"
  // at 1.2 and " again" at 1.98 are dropped, while " on" at 1.99 and " three" at 2.4 are added.
  kept.commit({{" one", 0.5, 1.0}, {" two", 1.2, 2.0}});
  // Starting exactly 0.01 s before the kept end is new sound; earlier is a repeat.
  kept.commit({{" two", 1.2, 2.0}, {" again", 1.98, 2.2}, {" on", 1.99, 2.3}, {" three", 2.4, 2.8}});
  std::vector<std::string> texts;
  for (const auto& piece : kept.pieces()) texts.push_back(piece.text);
  EXPECT_EQ(texts, (std::vector<std::string>{" one", " two", " on", " three"}));
  // An empty result adds nothing and takes nothing back.
  kept.commit({});
  EXPECT_EQ(kept.pieces().size(), 4u);
}

// The default is looked for among installed languages only: each preference by exact id or base
// language, then en-US, then another English, then the first by name. A preference that is merely
// supported gives no default.
TEST(CaptionLanguages, InstalledFirstByNameAndTheDefaultFromThePreferences) {
  using Set = std::set<std::string>;
  struct Case {
    const char* name;
    Set installed, supported;
    std::vector<std::string> preferred;
    std::optional<std::string> defaultId;
  };
  const Case cases[] = {
      {"an exact match wins over a name that sorts first", {"de-AT", "de-DE"}, {}, {"de_DE"}, "de-DE"},
      {"else the base language, first by name", {"de-AT", "de-DE"}, {}, {"de-CH"}, "de-AT"},
      {"the next preference is tried", {"fr-CA", "fr-FR"}, {}, {"pt-BR", "fr-FR"}, "fr-FR"},
      {"no match: en-US", {"en-GB", "en-US"}, {}, {"ja-JP"}, "en-US"},
      {"no match: English", {"en-GB", "es-ES"}, {}, {}, "en-GB"},
      {"no match: the first by name", {"es-ES", "it-IT"}, {}, {}, "it-IT"},
      {"letter case is no difference", {"en-US"}, {}, {"EN-us"}, "en-US"},
      {"nothing installed: no default", {}, {"fr-FR"}, {"fr-FR"}, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The sets are passed in directly, so the outcome doesn't depend on the models on this
    // machine.
    auto result = TranscriptionService::shared().captionLanguages(c.installed, c.supported, c.preferred);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->defaultId, c.defaultId);
  }
  // Installed first, then the rest, each by English name.
  auto listed = TranscriptionService::shared().captionLanguages({"es-ES", "it-IT"}, {"fr-FR"}, {});
  // Sorting is by name and not by id: Italian comes before Spanish, although es-ES sorts before
  // it-IT. Languages in neither set are still listed, as unsupported.
  std::vector<std::pair<std::string, std::string>> order;
  for (const auto& l : listed->languages) order.emplace_back(l.id, l.status);
  EXPECT_EQ(order, (std::vector<std::pair<std::string, std::string>>{{"it-IT", "installed"},
                                                                     {"es-ES", "installed"},
                                                                     {"ar-SA", "unsupported"},
                                                                     {"en-US", "unsupported"},
                                                                     {"fr-FR", "not_installed"},
                                                                     {"hi-IN", "unsupported"},
                                                                     {"ml-IN", "unsupported"},
                                                                     {"ta-IN", "unsupported"}}));
  EXPECT_EQ(listed->defaultId, "it-IT");
}

// A language whose model package is missing, or only partly there, is offered as not installed,
// and a job in it is refused with what to install.
TEST(CaptionLanguages, AMissingModelPackageIsNotInstalled) {
  ScratchDir models;
  const auto english = models / "en-us";
  struct Case {
    const char* name;
    std::vector<std::filesystem::path> files;  // below the model folder; a name ending in "/" is a folder
    const char* status;
  };
  const Case cases[] = {
      {"no package", {}, "not_installed"},
      {"no dictionary", {"en-us/en-us/", "en-us/en-us.lm.bin"}, "not_installed"},
      {"all three", {"en-us/en-us/", "en-us/en-us.lm.bin", "en-us/cmudict-en-us.dict"}, "installed"},
  };
  auto& service = TranscriptionService::shared();
  // This changes the shared service, not a copy, so the default folder has to be put back at the
  // end of the test.
  service.useModelFolder(models.path());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Files left from the case before would make a partial package look complete.
    std::filesystem::remove_all(english);
    for (const auto& file : c.files) {
      if (file.string().ends_with('/')) {
        std::filesystem::create_directories(models / file);
      } else {
        std::filesystem::create_directories((models / file).parent_path());
        std::ofstream(models / file) << "model";
      }
    }
    // The pair holds the installed set first and the supported set second, the order in which
    // captionLanguages takes them.
    auto locales = service.onDeviceLocales();
    ASSERT_TRUE(locales);
    auto listed = service.captionLanguages(locales->first, locales->second, {"en-US"});
    ASSERT_TRUE(listed);
    const auto entry = std::find_if(listed->languages.begin(), listed->languages.end(),
                                    [](const CaptionLanguage& l) { return l.id == "en-US"; });
    // The entry is used right after this, so a missing language must end the test here.
    ASSERT_NE(entry, listed->languages.end());
    EXPECT_EQ(entry->status, c.status);
    for (const auto& language : listed->languages) {
      if (language.id != "en-US") {
        EXPECT_EQ(language.status, "unsupported") << language.id;
      }
    }
    auto engine = service.chooseEngine("en_US");
    // The status is a plain character pointer; without the string_view, == would compare addresses
    // and not the text.
    if (std::string_view(c.status) == "installed") {
      EXPECT_EQ(listed->defaultId, "en-US");
      ASSERT_TRUE(engine) << engine.error().text();
      EXPECT_EQ((*engine)->engineId(), "pocketsphinx");
    } else {
      EXPECT_EQ(listed->defaultId, std::nullopt);
      ASSERT_FALSE(engine);
      EXPECT_EQ(engine.error().code, ErrorCode::notSupported);
      // The job asked for en_US but the message is built from en-US, so the id is normalised
      // before the refusal. The true picks the wording that names the package to install.
      EXPECT_EQ(engine.error().message, unsupportedLanguageMessage("en-US", true));
    }
  }
  service.useModelFolder(defaultModelFolder());
}

// Ids are split at either separator and each part gets its usual case, so zh_hant_tw becomes
// zh-Hant-TW. Text that isn't a well-formed id, such as en--US, comes back untouched. A name that
// isn't known falls back to the id.
TEST(CaptionLanguages, IdsNamesAndRefusals) {
  struct Id {
    std::string in, out;
  };
  for (const auto& c : {Id{"en_US", "en-US"}, Id{"en-us", "en-US"}, Id{"zh_hant_tw", "zh-Hant-TW"}, Id{"de", "de"},
                        Id{"../x", "../x"}, Id{"en--US", "en--US"}, Id{"", ""}}) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(bcpIdentifier(c.in), c.out);
  }
  EXPECT_EQ(englishName("hi-IN"), "Hindi (India)");
  EXPECT_EQ(englishName("xx-YY"), "xx-YY");
  EXPECT_EQ(unsupportedLanguageMessage("de-DE", false),
            "German (Germany) has no on-device speech recognition on this computer, so captions can't be made in it "
            "here.");
  EXPECT_EQ(unsupportedLanguageMessage("en-US", true),
            "English (United States): its speech model isn't installed on this computer. Install the "
            "pocketsphinx-en-us package; kovane capture never downloads it and never sends your sound anywhere.");
  auto german = TranscriptionService::shared().chooseEngine("de_DE");
  ASSERT_FALSE(german);
  EXPECT_EQ(german.error().code, ErrorCode::notSupported);
  EXPECT_TRUE(german.error().message.starts_with("German (Germany) has no")) << german.error().message;
}

// The encoding after the dot and the modifier after the @ are cut off. C and POSIX name no
// language and give nothing, also when an encoding follows, as in C.UTF-8.
TEST(CaptionLanguages, PreferencesComeFromTheLocaleNames) {
  struct Case {
    const char* name;
    std::optional<std::string> id;
  };
  for (const auto& c : {Case{"de_DE.UTF-8", "de-DE"}, Case{"de_DE@euro", "de-DE"}, Case{"de", "de"},
                        Case{"C", std::nullopt}, Case{"POSIX", std::nullopt}, Case{"C.UTF-8", std::nullopt}}) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(bcpFromLocaleName(c.name), c.id);
  }
}

TEST(SpeechFiles, LiveInAPrivateFolderAndOnlyTheirsAreSwept) {
  ScratchDir cache;
  ::setenv("XDG_CACHE_HOME", cache.path().c_str(), 1);
  auto file = TranscriptionService::createSpeechFile();
  ASSERT_TRUE(file) << file.error().text();
  const auto folder = cache / "com.kovane.capture" / "speech";
  EXPECT_EQ(file->path().parent_path(), folder);
  struct stat info {};
  ASSERT_EQ(::stat(folder.c_str(), &info), 0);
  // The mask 07777 takes in the special bits as well, so the mode must be exactly 0700 with
  // nothing added.
  EXPECT_EQ(info.st_mode & 07777, 0700);
  ASSERT_EQ(::stat(file->path().c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0600);
  const std::string name = file->path().filename().string();
  EXPECT_TRUE(name.starts_with("com.kovane.capture.speech-")) << name;
  EXPECT_TRUE(name.ends_with(".caf")) << name;
  // Between the fixed start and the four characters of ".caf" there must be exactly 36 more.
  EXPECT_EQ(name.size(), std::string("com.kovane.capture.speech-").size() + 36 + 4);

  std::ofstream(folder / "com.kovane.capture.speech-OLD.caf") << "left";
  std::ofstream(folder / "other.caf") << "not ours";
  std::ofstream(folder / "com.kovane.capture.speech-OLD.wav") << "not ours";
  // Both the start and the extension of the name must match, but the middle can be anything, as
  // OLD shows. The file just created goes too, so the sweep must not run while a job is using its
  // speech file.
  EXPECT_EQ(TranscriptionService::removeLeftoverAudio(folder), 2u) << "the old file and the open one";
  EXPECT_TRUE(std::filesystem::exists(folder / "other.caf"));
  EXPECT_TRUE(std::filesystem::exists(folder / "com.kovane.capture.speech-OLD.wav"));

  // A folder that became a link to elsewhere is refused, not followed.
  std::filesystem::remove_all(folder);
  // The link leads to a folder that exists, so the refusal is due to the link itself and not to a
  // missing target.
  std::filesystem::create_directory_symlink(cache.path(), folder);
  EXPECT_FALSE(TranscriptionService::createSpeechFile());
  ::unsetenv("XDG_CACHE_HOME");
}

}  // namespace
}  // namespace kovane::native
