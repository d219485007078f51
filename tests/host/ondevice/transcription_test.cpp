/*
 * Runs the captions commands from the outside, with a fake native speech service underneath that
 * decides when and how a transcription ends. A command starts in the fixture's helpers, passes
 * through the shared core and arrives at the service's `invoke`, which records it and may hold it;
 * the test then compares the returned text, the recorded parameters, the job table and what is
 * stored. Commands that have to overlap run on their own threads and are lined up through the
 * service's mutex and condition variable. A hold has to be set before the transcription it should
 * catch.
 */
#include "ondevice/transcription.h"

#include <condition_variable>
#include <future>
#include <set>
#include <thread>

#include "host/commands/analysis_commands.h"

namespace kovane::ondevice {
namespace {

using nlohmann::json;

// The native speech service as the host sees it: "transcribe" answers with `answer` once let go
// (or at once), "cancel_transcription" lets the job end as cancelled.
class SpeechService : public kovane::testing::RecordingInvoker {
 public:
  // The call goes to the recorder before it can block, so a test can read the parameters of a job
  // that is still held. The method is const in the base class, which is why the state it changes
  // is mutable.
  AppResult<json> invoke(std::string_view method, const json& params) const override {
    auto recorded = RecordingInvoker::invoke(method, params);
    if (method == "cancel_transcription") {
      std::lock_guard lock(mutex_);
      // The id stays in the set until a `transcribe` with that id takes it out, so a cancel that
      // arrives before the job begins to wait still ends that job.
      cancelled_.insert(params["job_id"].get<std::string>());
      changed_.notify_all();
    }
    // Other methods, `cancel_transcription` included, answer with whatever the recording base
    // class has for them.
    if (method != "transcribe") return recorded;
    const std::string job = params["job_id"];
    std::unique_lock lock(mutex_);
    // Held jobs and `wait_running` sleep on the same condition variable, so the wake-up must go to
    // all of them; waking a single one could pick another job and leave the test asleep.
    ++running_;
    changed_.notify_all();
    // Without a hold the predicate is true at once and the call goes straight on. While a job
    // waits the mutex is free, so a second job, a cancel or a release can get in.
    changed_.wait(lock, [&] { return !hold_ || cancelled_.contains(job) || released_; });
    --running_;
    // Erasing both tests for the cancel and uses it up. It is checked before the reply, so a job
    // that was cancelled and released ends as cancelled.
    if (cancelled_.erase(job) > 0) {
      return std::unexpected(AppError::make(AppErrorCode::Cancelled, "Making captions was cancelled"));
    }
    // Read after the wait, so a reply set while a job is held is the one that job returns.
    return reply_;
  }
  void set_reply(AppResult<json> reply) {
    std::lock_guard lock(mutex_);
    reply_ = std::move(reply);
  }
  // Clears an earlier release too, otherwise the released flag would let the next job through in
  // spite of the hold.
  void hold() {
    std::lock_guard lock(mutex_);
    hold_ = true;
    released_ = false;
  }
  // The flag stays set, so jobs started later also run straight through until `hold` is called
  // again.
  void release() {
    std::lock_guard lock(mutex_);
    released_ = true;
    changed_.notify_all();
  }
  // Returns when exactly `count` jobs are inside `transcribe`. There is no time limit, and the
  // wake-up is sent as the count rises, not as it falls, so use it to wait for jobs to arrive.
  void wait_running(int count) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return running_ == count; });
  }

 private:
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  // A readable answer with no lines, so tests that don't care about the text get a successful
  // transcription without setting a reply.
  AppResult<json> reply_ = json{{"language", "en-US"}, {"engine", "pocketsphinx"}, {"segments", json::array()}};
  bool hold_ = false;
  bool released_ = false;
  mutable std::set<std::string> cancelled_;
  mutable int running_ = 0;
};

// Fixture with captions switched on, two recordings in the library and the speech service as the
// native layer. The tests change the settings or the service's replies from there.
class Captions : public commands::testing::AnalysisCommands {
 protected:
  Captions() {
    // `speech` is declared further down with its own initialiser, so it already exists when the
    // constructor body runs.
    t.core->native = speech;
    // Gives a default language, so a transcription that names none can still go ahead.
    speech->answer("caption_languages", json{{"languages", json::array()}, {"default_id", "en-US"}});
    t.edit_settings([](settings::Settings& s) { s.on_device.captions = true; });
    add_recording("rec-1");
    add_recording("rec-2");
  }
  // With no language the key is left out altogether rather than sent as null, so the command has
  // to find one itself.
  std::string transcribe(const std::string& id, std::optional<std::string> language = std::nullopt) {
    json args = {{"recording_id", id}};
    if (language) args["language"] = *language;
    return invoke("transcribe_recording", args);
  }
  std::size_t running_jobs() {
    // Transcriptions may be running on other threads, so the job table is counted under its own
    // mutex.
    std::lock_guard lock(t.core->transcriptions->mutex);
    return t.core->transcriptions->jobs.size();
  }
  std::shared_ptr<SpeechService> speech = std::make_shared<SpeechService>();
};

// Follows one transcription from the native lines to the stored transcript, then a second one over
// the first.
TEST_F(Captions, TheLinesRecognisedAreTidiedAndStored) {
  // "there" starts inside "hello" and runs just 0.02 s past its end, so the two are expected as
  // one line from 0 to 2.02. "again" stands apart at 3 and lasts 0.01 s; it loses its outer spaces
  // and is lengthened to end at 3.05.
  speech->set_reply(json{{"language", "en-US"},
                         {"engine", "pocketsphinx"},
                         {"segments",
                          {{{"start", 0}, {"end", 2}, {"text", "hello"}},
                           {{"start", 1.5}, {"end", 2.02}, {"text", "there"}},
                           {{"start", 3}, {"end", 3.01}, {"text", " again "}}}}});
  const json stored = json::parse(transcribe("rec-1", "en-US"));
  EXPECT_EQ(stored["recording_id"], "rec-1");
  EXPECT_EQ(stored["engine"], "pocketsphinx");
  EXPECT_EQ(stored["burn_in"], true);
  EXPECT_EQ(stored["style"], (json{{"size", "medium"}, {"position", "bottom"}, {"box", true}, {"font", "system"}}));
  // nlohmann compares whole and floating numbers by value, so 0 here equals a stored 0.0.
  EXPECT_EQ(stored["segments"], json::parse(R"([{"start":0,"end":2.02,"text":"hello there"},)"
                                            R"({"start":3,"end":3.05,"text":"again"}])"));
  const auto request = speech->calls_of("transcribe").at(0).params;
  EXPECT_EQ(request["path"], (t.tree / "rec-1.mp4").string());
  EXPECT_EQ(request["language"], "en-US");
  const std::string job = request["job_id"];
  EXPECT_EQ(job.size(), 36u);
  // Lowering the id must leave it unchanged. The cast to unsigned char is needed because `tolower`
  // is undefined for negative char values.
  EXPECT_EQ(job, [&] {
    std::string lower = job;
    for (auto& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return lower;
  }());
  // What the command returned must be what a later read finds, and the job's entry must be gone by
  // the time the command answers.
  EXPECT_EQ(answer("get_transcript", {{"recording_id", "rec-1"}}), stored);
  EXPECT_EQ(running_jobs(), 0u);

  // A later transcription keeps the style and burn-in chosen since, and replaces every line.
  invoke_text("save_transcript", R"({"recording_id":"rec-1","transcript":{"language":"en-US","segments":[],)"
                                 R"("style":{"position":"top"},"burn_in":false}})");
  // With no lines in this reply, a line left over from the first transcription would show up in
  // the final comparison.
  speech->set_reply(json{{"language", "en-US"}, {"engine", "pocketsphinx"}, {"segments", json::array()}});
  const json again = json::parse(transcribe("rec-1"));
  EXPECT_EQ(again["burn_in"], false);
  EXPECT_EQ(again["style"]["position"], "top");
  EXPECT_EQ(again["engine"], "pocketsphinx");
  EXPECT_EQ(again["segments"], json::array());
}

// Checks the order in which a language is looked for, and that a malformed one is refused whether
// it comes from the argument or from the settings.
TEST_F(Captions, TheLanguageIsTheOneGivenElseTheSettingElseTheNativeDefault) {
  EXPECT_EQ(json::parse(transcribe("rec-1"))["language"], "en-US");
  // With neither an argument nor a setting the native list is asked for once, and its `default_id`
  // is the language used.
  ASSERT_EQ(speech->calls_of("caption_languages").size(), 1u);
  EXPECT_EQ(speech->calls_of("caption_languages")[0].params, (json{{"preferred", nullptr}}));

  t.edit_settings([](settings::Settings& s) { s.on_device.caption_language = "de-DE"; });
  transcribe("rec-1");
  // The reply says en-US whatever was asked, so the effect of the setting shows in the request
  // that was sent and not in the answer.
  EXPECT_EQ(speech->calls_of("transcribe").back().params["language"], "de-DE");
  EXPECT_EQ(speech->calls_of("caption_languages").size(), 1u) << "the list is not asked for";

  const std::string again = "{\"code\":\"InvalidRequest\",\"message\":\"Choose the captions language again.\"}";
  // Malformed in different ways: a leading hyphen, an underscore, a space, path characters, and 36
  // letters without a break.
  for (const std::string& bad : std::vector<std::string>{"", "-en", "en_US", "en US", "../x", std::string(36, 'a')}) {
    SCOPED_TRACE(bad);
    EXPECT_EQ(transcribe("rec-1", bad), again);
  }
  // A bad stored setting is refused with the same message; it doesn't fall back to the native
  // default.
  t.edit_settings([](settings::Settings& s) { s.on_device.caption_language = "en_US"; });
  EXPECT_EQ(transcribe("rec-1"), again);

  t.edit_settings([](settings::Settings& s) { s.on_device.caption_language.reset(); });
  // No argument, no setting and a null default leave nothing to choose from, which is reported as
  // a missing speech model.
  speech->answer("caption_languages", json{{"languages", json::array()}, {"default_id", nullptr}});
  EXPECT_EQ(
      transcribe("rec-1"),
      error("NotSupported",
            "No speech model for captions is installed on this computer. Install the pocketsphinx-en-us package."));
  // Only the two successful calls above got as far as the native service; each refusal came before
  // it.
  EXPECT_EQ(speech->calls_of("transcribe").size(), 2u);
}

// Covers the refusals that must come before the native service is asked for anything, and shows
// their order.
TEST_F(Captions, RefusalsBeforeAnyJob) {
  // Points the recording at a folder that does exist, so checking mere existence of the path would
  // not be enough.
  t.sql("UPDATE recordings SET file_path = '" + t.tree.root().string() + "' WHERE id = 'rec-2'");
  const std::string missing =
      error("NotFound", "The recording file is missing, so there is no sound to make captions from.");
  // The form of an id is checked before the lookup: "a.b" is invalid, while "nobody" is well
  // formed and simply not found.
  EXPECT_EQ(transcribe("a.b"), error("InvalidRequest", "Invalid identifier."));
  EXPECT_EQ(transcribe("nobody"), error("NotFound", "The item could not be found."));
  EXPECT_EQ(transcribe("rec-2"), missing) << "a folder is no recording file";
  // Removes the file and leaves the database row, so the recording is still known but has nothing
  // to transcribe.
  std::filesystem::remove(t.tree / "rec-1.mp4");
  EXPECT_EQ(transcribe("rec-1"), missing);

  // The file of rec-1 is still missing here, yet the answer is that captions are off, so the
  // setting is checked before the file.
  t.edit_settings([](settings::Settings& s) { s.on_device.captions = false; });
  const std::string off = error("InvalidState",
                                "Captions are off. Turn on Captions in Settings \u203a Privacy \u203a On-device "
                                "features \u2014 they run on this computer only.");
  EXPECT_EQ(transcribe("rec-1", "en-US"), off);
  EXPECT_EQ(invoke("get_caption_languages", json::object()), off);
  EXPECT_TRUE(speech->calls_of("transcribe").empty());
  // The transcriptions above named no language, so an empty list also shows that the file is
  // checked before a language is looked up.
  EXPECT_TRUE(speech->calls_of("caption_languages").empty());
}

// Whatever the native service answers with, a failed transcription must store nothing and leave no
// job behind.
TEST_F(Captions, NativeFailuresAreMappedAndTheJobEntryAlwaysGoes) {
  struct Case {
    const char* name;
    AppResult<json> reply;
    std::string answer;
  };
  // A native Internal error gets the code TranscriptionFailed and keeps its message, while another
  // code passes unchanged. An answer of the wrong shape, here one without `engine` and one with a
  // line lacking `text`, also becomes TranscriptionFailed.
  const Case cases[] = {
      {"Internal becomes TranscriptionFailed", std::unexpected(AppError::make(AppErrorCode::Internal, "broken")),
       error("TranscriptionFailed", "broken")},
      {"other codes pass", std::unexpected(AppError::make(AppErrorCode::NotSupported, "German (Germany) has none")),
       error("NotSupported", "German (Germany) has none")},
      {"an unreadable answer", json{{"language", "en-US"}, {"segments", json::array()}},
       error("TranscriptionFailed", "The native capture layer returned unexpected data.")},
      {"a line without its text",
       json{{"language", "en-US"}, {"engine", "e"}, {"segments", {{{"start", 1}, {"end", 2}}}}},
       error("TranscriptionFailed", "The native capture layer returned unexpected data.")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    speech->set_reply(c.reply);
    EXPECT_EQ(transcribe("rec-1", "en-US"), c.answer);
    // The cases share one recording, so an entry left behind would make the next case fail as
    // already being made.
    EXPECT_EQ(running_jobs(), 0u);
    EXPECT_EQ(invoke("get_transcript", {{"recording_id", "rec-1"}}), "null");
  }
}

// Holds two jobs inside the native service at once, to show that the limit is one for each
// recording and that a cancel ends just the job it names.
TEST_F(Captions, OneJobARecordingAndACancelEndsIt) {
  EXPECT_EQ(invoke("cancel_transcription", {{"recording_id", "rec-1"}}),
            error("NotFound", "Captions being made could not be found."));
  // Must come before the first job starts, or that job could finish before the test looks at it.
  speech->hold();
  // `std::launch::async` forces a thread of its own. A deferred call would not start until `get`,
  // and the wait below would never end.
  auto first = std::async(std::launch::async, [&] { return transcribe("rec-1", "en-US"); });
  // Once the job is inside the native call its entry is in the table, so the count and the refusal
  // below don't depend on timing.
  speech->wait_running(1);
  EXPECT_EQ(running_jobs(), 1u);
  EXPECT_EQ(transcribe("rec-1", "en-US"), error("InvalidState", "Captions are already being made for this recording."));
  // A different recording may run alongside, so this one gets through to the native service and is
  // held as well.
  auto other = std::async(std::launch::async, [&] { return transcribe("rec-2", "en-US"); });
  speech->wait_running(2);

  EXPECT_EQ(invoke("cancel_transcription", {{"recording_id", "rec-1"}}), "null");
  // `get` returns because the cancel let this job go; rec-2 stays held, as its own job id was not
  // cancelled.
  EXPECT_EQ(first.get(), error("Cancelled", "Making captions was cancelled"));
  const auto cancels = speech->calls_of("cancel_transcription");
  ASSERT_EQ(cancels.size(), 1u);
  const auto jobs = speech->calls_of("transcribe");
  // The first recorded call is rec-1's, because the test waited for it before starting rec-2. The
  // cancel must carry that job's id, not the id of the recording.
  EXPECT_EQ(cancels[0].params, (json{{"job_id", jobs[0].params["job_id"]}}));

  speech->release();
  EXPECT_EQ(json::parse(other.get())["recording_id"], "rec-2");
  EXPECT_EQ(running_jobs(), 0u);
  // The earlier release still applies, so this job isn't held. It also shows that the cancelled
  // job no longer blocks its recording.
  EXPECT_EQ(json::parse(transcribe("rec-1", "en-US"))["recording_id"], "rec-1") << "a new job can start";
}

// The list keeps the native order, en-US before ar-SA, so it is not sorted by id. A `default_id`
// missing from the native answer comes out as null.
TEST_F(Captions, LanguagesAreListedAsTheNativeServiceOrdersThem) {
  t.edit_settings([](settings::Settings& s) { s.on_device.caption_language = "en-US"; });
  speech->answer("caption_languages",
                 json{{"languages",
                       {{{"id", "en-US"}, {"name", "English (United States)"}, {"status", "installed"}},
                        {{"id", "ar-SA"}, {"name", "Arabic (Saudi Arabia)"}, {"status", "unsupported"}}}}});
  EXPECT_EQ(invoke("get_caption_languages", json::object()),
            R"x({"languages":[{"id":"en-US","name":"English (United States)","status":"installed"},)x"
            R"x({"id":"ar-SA","name":"Arabic (Saudi Arabia)","status":"unsupported"}],"default_id":null})x");
  // The language in the settings is passed on in `preferred`, which was null when no setting
  // existed.
  EXPECT_EQ(speech->calls_of("caption_languages")[0].params, (json{{"preferred", {"en-US"}}}));
  // One entry without a name and status spoils the whole answer. Here the code stays Internal,
  // whereas a transcription reports the same message as TranscriptionFailed.
  speech->answer("caption_languages", json{{"languages", {{{"id", "en-US"}}}}});
  EXPECT_EQ(invoke("get_caption_languages", json::object()),
            error("Internal", "The native capture layer returned unexpected data."));
}

// Saves transcripts by hand in good and bad forms, then checks which commands still work once
// captions are off.
TEST_F(Captions, TranscriptsAreSavedReadAndDeleted) {
  struct Case {
    const char* name;
    std::string transcript;
    std::string answer;  // the stored lines, or the refusal
  };
  // Overlap has a small tolerance: an end of 2.0005 against a start of 2 is 0.0005 s over and is
  // cut to 2.0, while 2.5 against 2 is refused. A line from -1 to 0 is dropped without an error.
  const Case cases[] = {
      {"no lines", R"({"language":"en-US","segments":[]})", "[]"},
      {"sorted", R"({"language":"en-US","segments":[{"start":5,"end":6,"text":"b"},{"start":1,"end":2,"text":"a"}]})",
       R"([{"start":1.0,"end":2.0,"text":"a"},{"start":5.0,"end":6.0,"text":"b"}])"},
      {"a hair of overlap is pulled back",
       R"({"language":"en-US","segments":[{"start":1,"end":2.0005,"text":"a"},{"start":2,"end":3,"text":"b"}]})",
       R"([{"start":1.0,"end":2.0,"text":"a"},{"start":2.0,"end":3.0,"text":"b"}])"},
      {"spaces collapse, empty and early lines go",
       R"({"language":"en-US","segments":[{"start":1,"end":2,"text":"  a   b "},{"start":3,"end":4,"text":"  "},)"
       R"({"start":-1,"end":0,"text":"before"}]})",
       R"([{"start":1.0,"end":2.0,"text":"a b"}])"},
      {"overlap",
       R"({"language":"en-US","segments":[{"start":1,"end":2.5,"text":"a"},{"start":2,"end":3,"text":"b"}]})",
       error("InvalidRequest", "Two captions overlap. Move one so each starts after the one before ends.")},
      {"a bad language", R"({"language":"en US","segments":[]})",
       error("InvalidRequest", "Choose the captions language again.")},
      {"a key twice", R"({"language":"en-US","language":"de-DE","segments":[]})",
       R"("invalid args `transcript` for command `save_transcript`: duplicate field `language`")"},
      {"a line's key twice", R"({"language":"en-US","segments":[{"start":1,"start":1,"end":2,"text":"a"}]})",
       R"("invalid args `transcript` for command `save_transcript`: duplicate field `start`")"},
      {"no lines at all", R"({"language":"en-US"})",
       R"("invalid args `transcript` for command `save_transcript`: missing field `segments`")"},
      {"a style of null", R"({"language":"en-US","segments":[],"style":null})",
       R"("invalid args `transcript` for command `save_transcript`: invalid type: null, expected struct CaptionStyle")"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Sent as raw text because a nlohmann object holds one value for each key, so the cases with a
    // repeated key could not be built as JSON values.
    const std::string saved =
        invoke_text("save_transcript", R"({"recording_id":"rec-1","transcript":)" + c.transcript + "}");
    // Stored lines are a JSON array and so begin with a bracket; a refusal begins with a brace or
    // a quote. That first character picks the kind of check.
    if (c.answer.starts_with("[")) {
      const json stored = json::parse(saved);
      EXPECT_EQ(stored["segments"], json::parse(c.answer));
      // Lines saved where no transcription was made carry the engine "typed" and are not burnt in,
      // unlike a transcription, whose burn-in starts as true.
      EXPECT_EQ(stored["engine"], "typed");
      EXPECT_EQ(stored["burn_in"], false);
      EXPECT_EQ(answer("get_transcript", {{"recording_id", "rec-1"}}), stored);
    } else {
      EXPECT_EQ(saved, c.answer);
    }
  }

  // Saving over a transcription keeps its engine; reading and deleting work with captions off.
  transcribe("rec-2", "en-US");
  EXPECT_EQ(answer("save_transcript", {{"recording_id", "rec-2"},
                                       {"transcript", {{"language", "en-US"}, {"segments", json::array()}}}})["engine"],
            "pocketsphinx");
  // From here on saving is refused, but reading and deleting go on working, so existing captions
  // can still be seen and removed.
  t.edit_settings([](settings::Settings& s) { s.on_device.captions = false; });
  EXPECT_EQ(json::parse(invoke("save_transcript",
                               {{"recording_id", "rec-2"},
                                {"transcript", {{"language", "en-US"}, {"segments", json::array()}}}}))["code"],
            "InvalidState");
  EXPECT_EQ(answer("get_transcript", {{"recording_id", "rec-2"}})["engine"], "pocketsphinx");
  EXPECT_EQ(invoke("delete_transcript", {{"recording_id", "rec-2"}}), "null");
  // Deleting a transcript that is already gone succeeds as well, so a repeated call does no harm.
  EXPECT_EQ(invoke("delete_transcript", {{"recording_id", "rec-2"}}), "null");
  EXPECT_EQ(invoke("get_transcript", {{"recording_id", "rec-2"}}), "null");
  for (const char* command : {"get_transcript", "delete_transcript"}) {
    EXPECT_EQ(invoke(command, {{"recording_id", "no/pe"}}), error("InvalidRequest", "Invalid identifier."));
    EXPECT_EQ(invoke(command, {{"recording_id", "nobody"}}), error("NotFound", "The item could not be found."));
  }
}

}  // namespace
}  // namespace kovane::ondevice
