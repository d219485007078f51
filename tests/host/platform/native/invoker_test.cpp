// Reply decoding, the code mapping and the call path of the host's native invoker.
#include <gtest/gtest.h>

#include <stdexcept>
#include <system_error>
#include <thread>

#include <asio/error.hpp>

#include "host/platform/log_capture.h"
#include "platform/native/invoker.h"
#include "platform/native/media.h"
#include "support/deep_json.h"

namespace kovane::native {
namespace {

using nlohmann::json;

TEST(NativeInvoker, NativeCodesMapToHostCodes) {
  struct Case {
    const char* native;
    AppErrorCode host;
  };
  // The match is exact, case included: "IoError" gives Io, while "Io" and "ioerror" both fall to
  // Internal. The spelling is the native one, so "AIUnavailable" is known and the host's own
  // "AiUnavailable" is not.
  const Case cases[] = {
      {"ScreenPermissionDenied", AppErrorCode::ScreenPermissionDenied},
      {"MicrophonePermissionDenied", AppErrorCode::MicrophonePermissionDenied},
      {"CameraPermissionDenied", AppErrorCode::CameraPermissionDenied},
      {"SystemAudioUnavailable", AppErrorCode::SystemAudioUnavailable},
      {"DisplayUnavailable", AppErrorCode::DisplayUnavailable},
      {"WindowUnavailable", AppErrorCode::WindowUnavailable},
      {"CaptureInitializationFailed", AppErrorCode::CaptureInitializationFailed},
      {"EncoderInitializationFailed", AppErrorCode::EncoderInitializationFailed},
      {"AudioInitializationFailed", AppErrorCode::AudioInitializationFailed},
      {"CameraInitializationFailed", AppErrorCode::CameraInitializationFailed},
      {"RecordingFailed", AppErrorCode::RecordingFailed},
      {"ExportFailed", AppErrorCode::ExportFailed},
      {"AIUnavailable", AppErrorCode::AiUnavailable},
      {"TranscriptionFailed", AppErrorCode::TranscriptionFailed},
      {"ScreenshotFailed", AppErrorCode::ScreenshotFailed},
      {"NotSupported", AppErrorCode::NotSupported},
      {"InvalidRequest", AppErrorCode::InvalidRequest},
      {"InvalidState", AppErrorCode::InvalidState},
      {"Cancelled", AppErrorCode::Cancelled},
      {"IoError", AppErrorCode::Io},
      // Everything else, host-only codes included, is Internal.
      {"Internal", AppErrorCode::Internal},
      {"", AppErrorCode::Internal},
      {"Io", AppErrorCode::Internal},
      {"ioerror", AppErrorCode::Internal},
      {"AiUnavailable", AppErrorCode::Internal},
      {"DiskSpaceLow", AppErrorCode::Internal},
      {"RecoveryFailed", AppErrorCode::Internal},
      {"AINotConfigured", AppErrorCode::Internal},
      {"NotFound", AppErrorCode::Internal},
      {"InvalidPath", AppErrorCode::Internal},
      {"Database", AppErrorCode::Internal},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.native);
    EXPECT_EQ(error_code_from_native(c.native), c.host);
  }
}

// decode_reply has three outcomes: the result, the native error carried over, or one fixed error
// for text that breaks the reply's form. A key given twice, trailing text and excessive nesting
// all belong to the last.
TEST(NativeInvoker, RepliesDecodeIntoResultsOrErrors) {
  struct Case {
    const char* name;
    std::string reply;
    // Holds either the JSON result or the error, so one table serves both kinds of outcome.
    AppResult<json> expected;
  };
  // Every reply of the wrong form gives this same error; the parser's details are not shown to the
  // caller.
  const auto malformed = std::unexpected(AppError::internal("The native capture layer returned malformed data."));
  // Blank messages are replaced but others are not trimmed: "   " with IoError becomes "A file
  // operation failed.", while "  Busy" keeps its two spaces. A missing or null error object is
  // tolerated when ok is false, but an error object without a code is malformed.
  const Case cases[] = {
      {"ok only", R"({"ok":true})", json(nullptr)},
      {"result", R"({"ok":true,"result":{"a":[1,2]}})", json{{"a", {1, 2}}}},
      {"extra keys and an error beside ok", R"({"x":1,"ok":true,"result":3,"error":{"code":"Internal"}})", json(3)},
      {"false without error", R"({"ok":false})", std::unexpected(AppError::internal("Something went wrong."))},
      {"blank message takes the default", R"({"ok":false,"error":{"code":"IoError","message":"   "}})",
       std::unexpected(AppError{AppErrorCode::Io, "A file operation failed."})},
      {"host-only code with a message", R"({"ok":false,"error":{"code":"NotFound","message":"Gone"}})",
       std::unexpected(AppError::internal("Gone"))},
      {"message kept with its spaces", R"({"ok":false,"error":{"code":"InvalidState","message":"  Busy"}})",
       std::unexpected(AppError{AppErrorCode::InvalidState, "  Busy"})},
      {"null error", R"({"ok":false,"error":null})", std::unexpected(AppError::internal("Something went wrong."))},
      {"empty text", "", malformed},
      {"null literal", "null", malformed},
      {"trailing text", R"({"ok":true} x)", malformed},
      {"ok twice", R"({"ok":true,"ok":false})", malformed},
      {"ok missing", R"({"result":1})", malformed},
      {"ok as a string", R"({"ok":"true"})", malformed},
      {"error without code", R"({"ok":false,"error":{"message":"m"}})", malformed},
      {"null message", R"({"ok":false,"error":{"code":"Internal","message":null}})", malformed},
      {"too deep", R"({"ok":true,"result":)" + testing::nested_json(200) + "}", malformed},
      {"far too deep", R"({"ok":true,"result":)" + testing::nested_json(100000, true) + "}", malformed},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto decoded = decode_reply("probe_media", c.reply);
    // Stops the test on a mismatch, because the lines below read the value or the error from both
    // sides and need them to be of the same kind.
    ASSERT_EQ(decoded.has_value(), c.expected.has_value());
    if (decoded) {
      EXPECT_EQ(*decoded, *c.expected);
    } else {
      EXPECT_EQ(decoded.error().code, c.expected.error().code);
      EXPECT_EQ(decoded.error().message, c.expected.error().message);
    }
  }
}

TEST(NativeInvoker, EveryCodeHasItsDefaultSentence) {
  // In the order of AppErrorCode.
  const std::string_view sentences[] = {
      "kovane capture needs Screen Recording permission. Enable it by signing in to an X11 session, which needs "
      "nothing more to record the screen.",
      "Microphone access is off. Enable it in the sound settings, and make sure the sound server (PulseAudio or "
      "PipeWire) is running.",
      "Camera access is off. Enable it by adding your user to the video group (or giving it access to the camera's "
      "device file), then sign out and back in.",
      "System audio capture is not available on this computer.",
      "The selected display is no longer available.",
      "The selected window is no longer available.",
      "Screen capture could not be started.",
      "The video encoder could not be started with these settings.",
      "Audio capture could not be started.",
      "The camera could not be started.",
      "There is not enough free disk space to record safely.",
      "The recording failed.",
      "The export failed.",
      "The unfinished recording could not be recovered.",
      "Kovane AI is unavailable right now.",
      "Kovane AI is not set up. Add your Kovane AI key in Settings \u203a AI.",
      "Transcription failed.",
      "The screenshot could not be captured.",
      "This feature is not supported on this computer.",
      "The item could not be found.",
      "The request was invalid.",
      "That action is not available right now.",
      "That location cannot be used.",
      "Cancelled.",
      "The library database reported an error.",
      "A file operation failed.",
      "Something went wrong.",
  };
  // A code added without a sentence fails to compile here, instead of making the loop below read
  // past the end of the array.
  static_assert(static_cast<int>(std::size(sentences)) == kAppErrorCodeCount);
  // The cast relies on the codes running from 0 to kAppErrorCodeCount - 1 without gaps.
  for (int i = 0; i < kAppErrorCodeCount; ++i) {
    const auto code = static_cast<AppErrorCode>(i);
    SCOPED_TRACE(std::string(display_name(code)));
    EXPECT_EQ(default_message(code), sentences[i]);
  }
}

// Refusals by the native side are warnings and broken replies are errors. The line names the
// method and the host's code, so "AIUnavailable" in the reply appears as AiUnavailable in the log.
TEST(NativeInvoker, FailuresLeaveTheirLogLines) {
  const std::string target = "[kovane_capture_lib::platform::native]";
  struct Case {
    const char* name;
    std::string reply;
    std::string line;  // the one line expected, by its beginning; empty for none
  };
  const Case cases[] = {
      {"failed method, by the host code's name", R"({"ok":false,"error":{"code":"AIUnavailable","message":"m"}})",
       target + "[WARN] native `transcribe` failed with AiUnavailable"},
      {"cancellations too", R"({"ok":false,"error":{"code":"Cancelled","message":""}})",
       target + "[WARN] native `transcribe` failed with Cancelled"},
      {"malformed reply", R"({"ok":1})", target + "[ERROR] native `transcribe` returned malformed JSON: "},
      {"success", R"({"ok":true,"result":{}})", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A capture for each case, so the lines counted below come from this one reply.
    platform_testing::LogCapture log;
    (void)decode_reply("transcribe", c.reply);
    const auto lines = log.lines();
    // A successful reply must leave no line at all, which a comparison of beginnings could not
    // show.
    if (c.line.empty()) {
      EXPECT_TRUE(lines.empty());
      continue;
    }
    ASSERT_EQ(lines.size(), 1u);
    // Only the beginning is compared, since the line for a malformed reply goes on with details of
    // what was wrong.
    EXPECT_TRUE(lines[0].starts_with(c.line)) << lines[0];
  }

  platform_testing::LogCapture log;
  // The detail goes to the log and the caller gets a general sentence: the name of the missing
  // field is in the line checked below, not in the message.
  const auto error = unexpected_shape("probe_media", "missing field `codec`");
  EXPECT_EQ(error.message, "The native capture layer returned unexpected data.");
  EXPECT_EQ(log.lines(), std::vector<std::string>{target + "[ERROR] native `probe_media` returned an unexpected "
                                                           "shape: missing field `codec`"});
}

TEST(NativeInvoker, RequestTextIsCompactWithSortedKeys) {
  // The parameters are given with window_seconds first but are written with path first, because
  // nlohmann's default object keeps its keys sorted. The text is therefore the same whatever order
  // a caller uses.
  auto text = request_text("audio_levels", {{"window_seconds", 0.05}, {"path", "/a/b.mp4"}});
  ASSERT_TRUE(text);
  EXPECT_EQ(*text, R"({"method":"audio_levels","params":{"path":"/a/b.mp4","window_seconds":0.05}})");
  // The byte 0xff never occurs in UTF-8 and nlohmann's dump throws on it by default. request_text
  // has to hand that back as an error value, not let the exception out.
  auto invalid = request_text("copy_text_to_clipboard", {{"text", std::string("bad \xff")}});
  ASSERT_FALSE(invalid);
  EXPECT_EQ(invalid.error().code, AppErrorCode::Internal);
  EXPECT_TRUE(invalid.error().message.starts_with("Invalid data: "));
}

TEST(NativeInvoker, TheRealLayerAnswersThroughTheCFunctions) {
  NativeLayer layer;
  // Nothing has started a capture, hence the idle state and a session id that is present but null.
  auto status = layer.invoke("capture_status", json::object());
  ASSERT_TRUE(status);
  EXPECT_EQ((*status)["state"], "idle");
  EXPECT_TRUE((*status)["session_id"].is_null());

  // The native side checks the type of the path before it looks for a file. Its code and its
  // sentence must reach the caller unchanged.
  auto refused = layer.invoke("probe_media", {{"path", 5}});
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().code, AppErrorCode::InvalidRequest);
  EXPECT_EQ(refused.error().message, "Invalid type for 'path'");

  auto unknown = layer.invoke("no_such_method", json::object());
  ASSERT_FALSE(unknown);
  // An unknown method is an ordinary error reply that names the method, not a crash or a malformed
  // answer.
  EXPECT_EQ(unknown.error().message, "Unknown method 'no_such_method'");
}

// Remembers which thread asked.
class ThreadRecordingInvoker : public NativeInvoker {
 public:
  // Gives the same prepared answer to every call, whether that is a result or an error, and
  // ignores the method and its parameters.
  explicit ThreadRecordingInvoker(AppResult<json> answer) : answer_(std::move(answer)) {}
  AppResult<json> invoke(std::string_view, const json&) const override {
    // Written on the thread that runs the call and read by the test only after block_on has
    // returned, so the field needs no lock.
    thread = std::this_thread::get_id();
    return answer_;
  }
  // Mutable because invoke is const in the interface, yet has to note the thread.
  mutable std::thread::id thread;

 private:
  AppResult<json> answer_;
};

TEST(NativeInvoker, CallsRunOnTheBlockingPoolAndDecodeTheirRecord) {
  // The record leaves out playable, which then defaults to true, and gives the duration as the
  // integer 2, which is read as 2.0.
  auto invoker = std::make_shared<ThreadRecordingInvoker>(json{
      {"duration_seconds", 2}, {"width", 1920}, {"height", 1080}, {"fps", 30}, {"codec", "h264"}, {"file_size", 10}});
  auto info = runtime::block_on(probe_media(invoker, "/a.mp4"));
  ASSERT_TRUE(info);
  EXPECT_EQ(info->duration_seconds, 2.0);
  EXPECT_TRUE(info->playable);
  // The test's own thread waits in block_on, so a different id shows that the native call was
  // moved off the caller's thread.
  EXPECT_NE(invoker->thread, std::this_thread::get_id());

  // The call itself succeeds here but its record lacks required keys, so the failure comes from
  // the decoding step and carries the sentence for unexpected data.
  auto wrong = std::make_shared<ThreadRecordingInvoker>(json{{"width", 1}});
  auto failed = runtime::block_on(probe_media(wrong, "/a.mp4"));
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().code, AppErrorCode::Internal);
  EXPECT_EQ(failed.error().message, "The native capture layer returned unexpected data.");

  // An error from the invoker skips the decoding and passes through with its own code and
  // sentence.
  auto refused =
      std::make_shared<ThreadRecordingInvoker>(std::unexpected(AppError{AppErrorCode::Cancelled, "Stopped."}));
  auto passed = runtime::block_on(probe_media(refused, "/a.mp4"));
  ASSERT_FALSE(passed);
  EXPECT_EQ(passed.error().code, AppErrorCode::Cancelled);
  EXPECT_EQ(passed.error().message, "Stopped.");
}

// A job that does not come back normally: cancelled (the error the runtime's cancellation
// raises) or failed.
class ThrowingInvoker : public NativeInvoker {
 public:
  // Takes an exception_ptr so that one class can raise exceptions of any type, each kept with its
  // real type when it is thrown again.
  explicit ThrowingInvoker(std::exception_ptr fault) : fault_(std::move(fault)) {}
  AppResult<json> invoke(std::string_view, const json&) const override { std::rethrow_exception(fault_); }

 private:
  std::exception_ptr fault_;
};

TEST(NativeInvoker, AJobThatDoesNotFinishIsCancelledOrInternal) {
  struct Case {
    const char* name;
    std::exception_ptr fault;
    AppErrorCode code;
    const char* message;
  };
  // The first two cases throw the same type, std::system_error, so the error code inside must
  // decide: operation_aborted means Cancelled, while connection_reset counts as a failure like any
  // other exception.
  const Case cases[] = {
      {"cancelled", std::make_exception_ptr(std::system_error(asio::error::operation_aborted)), AppErrorCode::Cancelled,
       "Cancelled."},
      {"another system error", std::make_exception_ptr(std::system_error(asio::error::connection_reset)),
       AppErrorCode::Internal, "A background task failed unexpectedly."},
      {"a fault", std::make_exception_ptr(std::runtime_error("boom")), AppErrorCode::Internal,
       "A background task failed unexpectedly."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The exception is thrown inside the job but must come back as an error value. If it got
    // through block_on, the test would end here with an exception.
    const auto result =
        runtime::block_on(native_call(std::make_shared<ThrowingInvoker>(c.fault), "probe_media", json::object()));
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().code, c.code);
    // The text of the exception, "boom" for instance, must not reach the caller; a general
    // sentence takes its place.
    EXPECT_EQ(result.error().message, c.message);
  }
}

}  // namespace
}  // namespace kovane::native
