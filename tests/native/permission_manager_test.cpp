// The permission statuses, requests and the settings window, against a scripted platform and a
// real defaults file.
#include <gtest/gtest.h>

#include <glib.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "bridge/BlockingHelpers.h"
#include "system/PermissionManager.h"

namespace kovane::native {
namespace {

namespace fs = std::filesystem;

// Checks how PermissionManager turns the platform's answers and two stored asked-before flags into
// statuses, when it asks the user, and how it opens the settings. A test fills in a Script,
// manager() hands it to a ScriptedPlatform, and calls on the manager read their answers from that
// Script and leave their traces in it for the test to inspect. The flags pass through a real
// defaults file, so a second manager on the same path stands for a restarted program. Tests that
// loop over cases share one Script and one path, so what an earlier case left behind has to be
// cleared where it matters.
constexpr auto kUnknown = static_cast<CaptureAuthorization>(7);

// What the platform answers, and what it saw when it was asked.
struct Script {
  bool screenGranted = false;
  // Separate from the preflight answer: a request that grants does not change screenGranted, so a
  // granted reply in that case has to come from the request's own return value.
  bool screenRequestGrants = false;
  bool listenGranted = false;
  bool listenRequestGrants = false;
  CaptureAuthorization audio = CaptureAuthorization::notDetermined;
  CaptureAuthorization video = CaptureAuthorization::notDetermined;
  // The status after the user has answered the prompt.
  std::optional<CaptureAuthorization> audioAfterPrompt;
  // Left empty, the prompt changes nothing, as when the user dismisses it.
  std::optional<CaptureAuthorization> videoAfterPrompt;
  std::map<std::string, std::string> usageDescriptions = {
      {"NSMicrophoneUsageDescription", "Records your voice"},
      {"NSCameraUsageDescription", "Shows you in the recording"},
  };
  bool opens = true;

  // Holds requests, prompts and settings openings in order. Preflights, status reads and
  // description lookups are not recorded, so an empty list means nobody was asked and nothing was
  // opened.
  std::vector<std::string> calls;
  // Filled by asked() only, so capture prompts have no entry and this can be shorter than calls.
  std::vector<bool> onMainThread;
  std::vector<std::string> anchors;
  fs::path defaultsFile;
  // The two flags as the file held them when each request or the opening happened.
  std::vector<std::pair<bool, bool>> flagsWhenAsked;
};

// Keeps a reference to the Script because the manager takes ownership of the platform: the test
// can still change answers and read the recordings, and the Script has to outlive the manager.
class ScriptedPlatform final : public PermissionPlatform {
 public:
  explicit ScriptedPlatform(Script& script) : s_(script) {}

  bool screenCapturePreflight() override { return s_.screenGranted; }
  bool requestScreenCaptureAccess() override {
    asked("request screen");
    return s_.screenRequestGrants;
  }
  bool listenEventPreflight() override { return s_.listenGranted; }
  bool requestListenEventAccess() override {
    asked("request input");
    return s_.listenRequestGrants;
  }
  CaptureAuthorization authorizationStatus(CaptureMedia media) override {
    return media == CaptureMedia::audio ? s_.audio : s_.video;
  }
  // Returns nothing, so the user's answer can be seen only by reading authorizationStatus again.
  // The new status is in place before this returns.
  void requestAccess(CaptureMedia media) override {
    const bool audio = media == CaptureMedia::audio;
    s_.calls.push_back(audio ? "prompt audio" : "prompt video");
    auto& status = audio ? s_.audio : s_.video;
    const auto& after = audio ? s_.audioAfterPrompt : s_.videoAfterPrompt;
    if (after) status = *after;
  }
  std::string usageDescription(std::string_view key) override {
    const auto found = s_.usageDescriptions.find(std::string(key));
    // An absent key and a key with empty text look the same to the caller.
    return found == s_.usageDescriptions.end() ? std::string() : found->second;
  }
  bool openSettings(std::string_view anchor) override {
    asked("open");
    s_.anchors.emplace_back(anchor);
    return s_.opens;
  }

 private:
  void asked(std::string what) {
    s_.calls.push_back(std::move(what));
    s_.onMainThread.push_back(MainThread::isCurrent());
    // Opened anew on each call, so the snapshot shows what is on disk at this moment and not what
    // the manager holds in memory.
    const xdg::UserDefaults file(s_.defaultsFile);
    s_.flagsWhenAsked.emplace_back(file.boolValue("screen_recording_requested"),
                                   file.boolValue("input_monitoring_requested"));
  }

  Script& s_;
};

class PermissionManagerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = fs::temp_directory_path() / ("kovane-permissions-" + std::to_string(::getpid()) + "-" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(folder_);
    // Only the path is set; neither file nor folder exists until a flag is written, and a test
    // below relies on that to show that no write happened.
    script_.defaultsFile = folder_ / "com.kovane.capture.native.json";
  }
  void TearDown() override { fs::remove_all(folder_); }

  // A manager as a fresh process would make it: nothing but the file carries over.
  PermissionManager manager() {
    return PermissionManager(std::make_unique<ScriptedPlatform>(script_), xdg::UserDefaults(script_.defaultsFile));
  }
  bool flag(const char* key) const { return xdg::UserDefaults(script_.defaultsFile).boolValue(key); }

  fs::path folder_;
  Script script_;
};

PermissionStatus requested(PermissionManager& manager, PermissionKind kind) {
  auto reply = manager.request(PermissionKindParams{kind});
  EXPECT_TRUE(reply) << (reply ? "" : reply.error().text());
  // After a failed request the expectation above has already failed the test; this value only lets
  // the caller go on.
  return reply ? reply->status : PermissionStatus::restricted;
}

TEST_F(PermissionManagerTest, StatusesComeFromThePlatformAndTheAskedBeforeFlags) {
  struct Case {
    const char* name;
    bool screenGranted;
    bool screenAsked;
    bool listenGranted;
    bool listenAsked;
    CaptureAuthorization audio;
    CaptureAuthorization video;
    // In the order screen, microphone, camera, input monitoring, which differs from the order of
    // the inputs above.
    PermissionsResult expected;
  };
  using S = PermissionStatus;
  using A = CaptureAuthorization;
  // For screen and input a grant wins whatever the flag says; without one, a set flag reads denied
  // and a clear one notDetermined. Microphone and camera follow the authorization value alone. In
  // the last case the screen was asked for and reads denied, while input was not and reads
  // notDetermined.
  const Case cases[] = {
      {"first launch, nothing asked",
       false,
       false,
       false,
       false,
       A::notDetermined,
       A::notDetermined,
       {S::notDetermined, S::notDetermined, S::notDetermined, S::notDetermined}},
      {"asked and not granted",
       false,
       true,
       false,
       true,
       A::denied,
       A::restricted,
       {S::denied, S::denied, S::restricted, S::denied}},
      {"granted later, flag still set",
       true,
       true,
       true,
       true,
       A::authorized,
       A::authorized,
       {S::granted, S::granted, S::granted, S::granted}},
      {"granted without asking",
       true,
       false,
       true,
       false,
       A::authorized,
       A::denied,
       {S::granted, S::granted, S::denied, S::granted}},
      {"one asked, one not",
       false,
       true,
       false,
       false,
       kUnknown,
       A::notDetermined,
       {S::denied, S::denied, S::notDetermined, S::notDetermined}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The flags are only ever set to true below, so one left by the previous case would leak into
    // this one.
    fs::remove_all(folder_);
    xdg::UserDefaults file(script_.defaultsFile);
    if (c.screenAsked) ASSERT_TRUE(file.setBool("screen_recording_requested", true));
    if (c.listenAsked) ASSERT_TRUE(file.setBool("input_monitoring_requested", true));
    script_.screenGranted = c.screenGranted;
    script_.listenGranted = c.listenGranted;
    script_.audio = c.audio;
    script_.video = c.video;
    auto m = manager();
    const auto result = m.checkPermissions();
    ASSERT_TRUE(result);
    EXPECT_EQ(result->screenRecording, c.expected.screenRecording);
    EXPECT_EQ(result->microphone, c.expected.microphone);
    EXPECT_EQ(result->camera, c.expected.camera);
    EXPECT_EQ(result->inputMonitoring, c.expected.inputMonitoring);
  }
}

TEST_F(PermissionManagerTest, EveryAuthorisationValueMapsAndUnknownOnesReadDenied) {
  using S = PermissionStatus;
  using A = CaptureAuthorization;
  // 7 and -1 stand for values outside the named ones; they read denied and not notDetermined, so
  // an unknown answer does not lead to a prompt.
  const std::pair<A, S> cases[] = {{A::authorized, S::granted},    {A::notDetermined, S::notDetermined},
                                   {A::restricted, S::restricted}, {A::denied, S::denied},
                                   {kUnknown, S::denied},          {static_cast<A>(-1), S::denied}};
  for (const auto& [authorization, status] : cases) {
    SCOPED_TRACE(static_cast<int>(authorization));
    EXPECT_EQ(PermissionManager::statusFrom(authorization), status);
  }
}

TEST_F(PermissionManagerTest, ScreenAndInputRequestsWriteTheirFlagBeforeAskingAndOnlyWhenNotGranted) {
  struct Case {
    const char* name;
    PermissionKind kind;
    bool granted;
    bool requestGrants;
    PermissionStatus expected;
    std::vector<std::string> calls;
    bool screenFlag;
    bool inputFlag;
  };
  const Case cases[] = {
      {"screen already granted",
       PermissionKind::screenRecording,
       true,
       true,
       PermissionStatus::granted,
       {},
       false,
       false},
      {"screen refused",
       PermissionKind::screenRecording,
       false,
       false,
       PermissionStatus::denied,
       {"request screen"},
       true,
       false},
      {"screen granted on asking",
       PermissionKind::screenRecording,
       false,
       true,
       PermissionStatus::granted,
       {"request screen"},
       true,
       false},
      {"input already granted",
       PermissionKind::inputMonitoring,
       true,
       false,
       PermissionStatus::granted,
       {},
       false,
       false},
      {"input refused",
       PermissionKind::inputMonitoring,
       false,
       false,
       PermissionStatus::denied,
       {"request input"},
       false,
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(folder_);
    script_.calls.clear();
    script_.flagsWhenAsked.clear();
    // Both kinds get the same answers, so only the recorded calls and the flags show whether the
    // manager asked for the right one.
    script_.screenGranted = script_.listenGranted = c.granted;
    script_.screenRequestGrants = script_.listenRequestGrants = c.requestGrants;
    auto m = manager();
    EXPECT_EQ(requested(m, c.kind), c.expected);
    EXPECT_EQ(script_.calls, c.calls);
    // A permission that was already granted leaves both flags clear; once a request is made its
    // flag stays set, even when the request grants.
    EXPECT_EQ(flag("screen_recording_requested"), c.screenFlag);
    EXPECT_EQ(flag("input_monitoring_requested"), c.inputFlag);
    // Cases already granted make no request, and front() on an empty vector is undefined.
    if (!script_.flagsWhenAsked.empty()) {
      // The flag is already on disk while the system is being asked.
      EXPECT_EQ(script_.flagsWhenAsked.front(), std::make_pair(c.screenFlag, c.inputFlag));
    }
  }
}

TEST_F(PermissionManagerTest, AnUngrantedScreenRequestReadsDeniedAfterARestart) {
  {
    auto m = manager();
    // The first manager is gone at the end of this block, so the denied answer after it can rest
    // only on the flag in the file.
    EXPECT_EQ(requested(m, PermissionKind::screenRecording), PermissionStatus::denied);
  }
  auto restarted = manager();
  const auto result = restarted.checkPermissions();
  ASSERT_TRUE(result);
  EXPECT_EQ(result->screenRecording, PermissionStatus::denied);
  EXPECT_EQ(result->inputMonitoring, PermissionStatus::notDetermined);
  // Granted while the manager is alive: the next check has to ask the platform again and let the
  // grant override the stored flag.
  script_.screenGranted = true;
  EXPECT_EQ(restarted.checkPermissions()->screenRecording, PermissionStatus::granted);
}

TEST_F(PermissionManagerTest, CaptureRequestsPromptOnlyWhileUndecided) {
  using S = PermissionStatus;
  using A = CaptureAuthorization;
  struct Case {
    const char* name;
    PermissionKind kind;
    A before;
    std::optional<A> afterPrompt;
    bool described;
    S expected;
    bool prompted;
  };
  // A decided status is returned as it stands, even without a usage description. Only
  // notDetermined leads to the prompt, and the reply is then the status read after it; a dismissed
  // prompt stays notDetermined.
  const Case cases[] = {
      {"camera authorised", PermissionKind::camera, A::authorized, {}, true, S::granted, false},
      {"camera denied", PermissionKind::camera, A::denied, {}, true, S::denied, false},
      {"camera restricted", PermissionKind::camera, A::restricted, {}, true, S::restricted, false},
      {"camera unknown value", PermissionKind::camera, kUnknown, {}, true, S::denied, false},
      {"microphone decided, no description needed", PermissionKind::microphone, A::denied, {}, false, S::denied, false},
      {"microphone granted at the prompt", PermissionKind::microphone, A::notDetermined, A::authorized, true,
       S::granted, true},
      {"camera refused at the prompt", PermissionKind::camera, A::notDetermined, A::denied, true, S::denied, true},
      {"prompt dismissed", PermissionKind::camera, A::notDetermined, {}, true, S::notDetermined, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    script_.calls.clear();
    script_.audio = script_.video = c.before;
    script_.audioAfterPrompt = script_.videoAfterPrompt = c.afterPrompt;
    script_.usageDescriptions.clear();
    if (c.described)
      script_.usageDescriptions = {{"NSMicrophoneUsageDescription", "x"}, {"NSCameraUsageDescription", "y"}};
    auto m = manager();
    EXPECT_EQ(requested(m, c.kind), c.expected);
    // Camera and microphone requests can record nothing but a prompt here, so an empty list means
    // none was shown.
    EXPECT_EQ(!script_.calls.empty(), c.prompted);
    // Camera and microphone keep no asked-before flag, so their requests must not create the file.
    EXPECT_FALSE(fs::exists(script_.defaultsFile));
  }
}

TEST_F(PermissionManagerTest, UndecidedCaptureRequestWithoutUsageDescriptionFails) {
  const std::pair<PermissionKind, const char*> cases[] = {
      {PermissionKind::microphone, "NSMicrophoneUsageDescription"},
      {PermissionKind::camera, "NSCameraUsageDescription"},
  };
  for (const auto& [kind, key] : cases) {
    SCOPED_TRACE(key);
    script_.calls.clear();
    // The key is present but empty and the other one is absent; empty text has to count as
    // missing. Both media are still notDetermined by the Script's defaults, so the description is
    // needed.
    script_.usageDescriptions = {{key, ""}};
    auto m = manager();
    const auto reply = m.request(PermissionKindParams{kind});
    ASSERT_FALSE(reply);
    EXPECT_EQ(reply.error().code, ErrorCode::notSupported);
    EXPECT_EQ(reply.error().message,
              std::string("The program's desktop entry is missing ") + key + "; the system will not allow this access");
    EXPECT_TRUE(script_.calls.empty());
  }
}

TEST_F(PermissionManagerTest, OpeningTheSettingsAsksFirstWhileUndecidedAndOpensAnyway) {
  struct Case {
    const char* name;
    PermissionKind kind;
    bool granted;
    std::vector<std::string> calls;
    const char* anchor;
  };
  // A request comes first only while the permission is open, and its outcome does not stop the
  // opening: the microphone has no description, so its request fails without a prompt, and the
  // settings open all the same.
  const Case cases[] = {
      {"screen not granted",
       PermissionKind::screenRecording,
       false,
       {"request screen", "open"},
       "Privacy_ScreenCapture"},
      {"screen granted", PermissionKind::screenRecording, true, {"open"}, "Privacy_ScreenCapture"},
      {"input not granted", PermissionKind::inputMonitoring, false, {"request input", "open"}, "Privacy_ListenEvent"},
      {"microphone undecided without description", PermissionKind::microphone, false, {"open"}, "Privacy_Microphone"},
      {"camera undecided", PermissionKind::camera, false, {"prompt video", "open"}, "Privacy_Camera"},
      {"camera decided", PermissionKind::camera, true, {"open"}, "Privacy_Camera"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(folder_);
    script_.calls.clear();
    script_.anchors.clear();
    script_.flagsWhenAsked.clear();
    script_.screenGranted = script_.listenGranted = c.granted;
    // For the camera, granted here means decided: the status is denied, which is enough to skip
    // the prompt.
    script_.video = c.granted ? CaptureAuthorization::denied : CaptureAuthorization::notDetermined;
    script_.audio = CaptureAuthorization::notDetermined;
    script_.usageDescriptions = {{"NSCameraUsageDescription", "Shows you"}};
    auto m = manager();
    EXPECT_TRUE(m.openPrivacySettings(PermissionKindParams{c.kind}));
    EXPECT_EQ(script_.calls, c.calls);
    EXPECT_EQ(script_.anchors, std::vector<std::string>{c.anchor});
    // Two snapshots are expected, one from the request and one from the opening, and the last
    // belongs to the opening. Camera prompts take no snapshot, so this is checked for the screen
    // only.
    if (c.kind == PermissionKind::screenRecording && !c.granted) {
      // Written before the request, so also before the settings open.
      ASSERT_EQ(script_.flagsWhenAsked.size(), 2u);
      EXPECT_TRUE(script_.flagsWhenAsked.back().first);
    }
  }
}

TEST_F(PermissionManagerTest, SettingsThatDoNotOpenAreAnIoError) {
  // With access already granted no request comes first, so the opening is the only step that can
  // fail.
  script_.screenGranted = true;
  script_.opens = false;
  auto m = manager();
  const auto reply = m.openPrivacySettings(PermissionKindParams{PermissionKind::screenRecording});
  ASSERT_FALSE(reply);
  EXPECT_EQ(reply.error().code, ErrorCode::ioError);
  EXPECT_EQ(reply.error().message, "Settings could not be opened");
}

TEST_F(PermissionManagerTest, RequestsAndTheSettingsRunOnTheMainThreadWhenCalledFromAWorker) {
  GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
  auto m = manager();
  // Both replies start as failures, so a request that never ran cannot pass for one that
  // succeeded.
  NativeResult<PermissionStatusResult> screen = fail(ErrorCode::internal, "not run");
  NativeResult<PermissionStatusResult> input = fail(ErrorCode::internal, "not run");
  NativeStatus opened;
  std::thread worker([&] {
    screen = m.request(PermissionKindParams{PermissionKind::screenRecording});
    input = m.request(PermissionKindParams{PermissionKind::inputMonitoring});
    opened = m.openPrivacySettings(PermissionKindParams{PermissionKind::camera});
    // Posted by the worker after its last reply is stored. Quitting directly could come before the
    // loop has started, and that quit would be lost; a posted one runs inside the loop.
    MainThread::post([loop] { g_main_loop_quit(loop); });
  });
  // The main thread has to serve its loop while the worker waits for calls that are carried over
  // to it.
  g_main_loop_run(loop);
  // Joined before the results are read, so the worker's writes to these locals are complete and
  // visible here.
  worker.join();
  g_main_loop_unref(loop);

  ASSERT_TRUE(screen);
  EXPECT_EQ(screen->status, PermissionStatus::denied);
  ASSERT_TRUE(input);
  EXPECT_TRUE(opened);
  EXPECT_EQ(script_.calls, (std::vector<std::string>{"request screen", "request input", "prompt video", "open"}));
  // Three entries for four calls: the camera prompt does not pass through asked(), so this covers
  // the two requests and the opening.
  EXPECT_EQ(script_.onMainThread, (std::vector<bool>{true, true, true}));
}

}  // namespace
}  // namespace kovane::native
