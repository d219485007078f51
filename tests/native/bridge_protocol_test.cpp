// The reply texts of the C interface, byte for byte, for well-formed and malformed requests.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "NativeBridge.h"
#include "host/platform/log_capture.h"
#include "invoke_support.h"
#include "kovane_native.h"
#include "support/deep_json.h"

namespace kovane::native {
namespace {

using testing::invoke;

// Joins the failure envelope by hand, which fixes its key order and spacing. Nothing is escaped,
// so code and message must not hold quotes, backslashes or control characters.
std::string failure(std::string_view code, std::string_view message) {
  return std::string(R"({"ok":false,"error":{"code":")") + std::string(code) + R"(","message":")" +
         std::string(message) + R"("}})";
}

// The cases follow a request through its stages: parsing, the shape of the object, the method
// lookup, decoding the params, and the service itself. Each stage has its own reply, and the first
// one that fails decides the text.
TEST(BridgeProtocol, RequestTextsGiveTheirExactReplies) {
  struct Case {
    const char* name;
    std::string request;
    std::string reply;
  };
  // The two texts split at the top-level value. A bare string or number is answered as invalid
  // JSON, while an array, or an object without a string method, is answered as the wrong shape.
  const std::string notObject = failure("InvalidRequest", "Request must be an object with a string 'method'");
  const std::string notJson = failure("InvalidRequest", "Request is not valid JSON");
  // 200 levels are already over the cap. The 100000 level texts check that the depth is limited
  // while parsing, since a parser that recursed for each level could run out of stack. Deep
  // nesting inside params gets the same parse failure, although the method name before it is fine.
  const std::string deep = kovane::testing::nested_json(200);
  const std::string deeper = kovane::testing::nested_json(100000, true);
  const std::string deepParams = R"({"method":"probe_media","params":)" + kovane::testing::nested_json(100000) + "}";
  // 4 << 20 is 4194304 characters, so the text alone is 4 MiB. A size limit on requests below that
  // would change the expected reply.
  const std::string huge =
      R"({"method":"copy_text_to_clipboard","params":{"text":")" + std::string(4 << 20, 'x') + R"("}})";
  // Missing and null params mean the same, and a method that takes none does not look at them at
  // all. Where params are needed, a bare number is refused with an empty name in the quotes,
  // because the params value itself is wrong and not a field in it. Elapsed seconds must stay 0.0,
  // not 0, as the texts are compared byte for byte.
  const Case cases[] = {
      {"empty text", "", notJson},
      {"bare string", R"("get_system_info")", notJson},
      {"bare number", "5", notJson},
      {"truncated object", R"({"method":"capture_status")", notJson},
      {"invalid utf-8", "{\"method\":\"\xff\"}", notJson},
      {"nesting beyond the cap", deep, notJson},
      {"nesting far beyond the cap", deeper, notJson},
      {"params nested far beyond the cap", deepParams, notJson},
      {"array", R"(["capture_status"])", notObject},
      {"empty object", "{}", notObject},
      {"method is a number", R"({"method":5})", notObject},
      {"method is null", R"({"method":null})", notObject},
      {"unknown method", R"({"method":"nope"})", failure("InvalidRequest", "Unknown method 'nope'")},
      {"method differs in case", R"({"method":"Capture_Status"})",
       failure("InvalidRequest", "Unknown method 'Capture_Status'")},
      {"no params", R"({"method":"capture_status"})",
       R"({"ok":true,"result":{"state":"idle","session_id":null,"elapsed_seconds":0.0}})"},
      {"null params", R"({"method":"capture_status","params":null})",
       R"({"ok":true,"result":{"state":"idle","session_id":null,"elapsed_seconds":0.0}})"},
      {"method without params ignores a number", R"({"method":"capture_status","params":7})",
       R"({"ok":true,"result":{"state":"idle","session_id":null,"elapsed_seconds":0.0}})"},
      {"extra keys are ignored", R"({"method":"stop_camera_preview","params":{},"id":3})",
       R"({"ok":true,"result":null})"},
      {"null result", R"({"method":"cancel_export","params":{"job_id":"j1"}})", R"({"ok":true,"result":null})"},
      {"bare number params for a method with params", R"({"method":"probe_media","params":5})",
       failure("InvalidRequest", "Invalid type for ''")},
      {"huge params", huge, failure("IoError", "The text could not be copied")},  // decoded, then no display here
      {"a service's own refusal",
       R"({"method":"export_sequence_frame","params":{"output_path":"/tmp/kovane-never-written.png","clips":[],)"
       R"("at_seconds":0}})",
       failure("InvalidRequest", "A project needs at least one recording")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(invoke(c.request.c_str()), c.reply);
  }
}

TEST(BridgeProtocol, NullRequestAndNullFreeAreHandled) {
  // Calls the C function directly instead of the helper, to show who owns the reply: the caller
  // does, and gives it back through kovane_native_free_string. Even a null request is answered
  // with such a string, not with a null pointer.
  char* reply = kovane_native_invoke(nullptr);
  ASSERT_NE(reply, nullptr);
  EXPECT_STREQ(reply, R"({"ok":false,"error":{"code":"InvalidRequest","message":"request_json is NULL"}})");
  kovane_native_free_string(reply);
  // Freeing null must do nothing, so callers need no check of their own.
  kovane_native_free_string(nullptr);
}

TEST(BridgeProtocol, EnvelopesAreTheFixedTexts) {
  // A missing result is written as null; the key is not left out. An empty array stays an array,
  // so callers can tell the two apart.
  EXPECT_EQ(NativeBridge::successEnvelope(std::nullopt), R"({"ok":true,"result":null})");
  EXPECT_EQ(NativeBridge::successEnvelope(std::nullopt).size(), 25u);
  // This pins only the length of the fallback text, so a change in its wording has to be made here
  // as well.
  EXPECT_EQ(NativeBridge::kFallbackFailure.size(), 75u);
  EXPECT_EQ(NativeBridge::successEnvelope(Json::array()), R"({"ok":true,"result":[]})");

  // The slashes in the path must come out unescaped. JSON also allows them with a backslash, but
  // that would change the bytes.
  Json path = Json::object();
  path["output_path"] = "/home/user/Videos/clip.mp4";
  EXPECT_EQ(NativeBridge::successEnvelope(path),
            R"({"ok":true,"result":{"output_path":"/home/user/Videos/clip.mp4"}})");
}

// JSON has no way to write NaN or infinity, and its text must be UTF-8. A result with either
// problem turns the whole reply into a failure, so the caller never gets ok with a damaged or
// silently replaced value.
TEST(BridgeProtocol, ResultsThatJsonCannotCarryBecomeInternalFailures) {
  for (double bad : {std::nan(""), std::numeric_limits<double>::infinity()}) {
    Json result = Json::object();
    result["fps"] = bad;
    // The reply is parsed, which throws if the envelope itself is not valid JSON. Only the start
    // of the message is checked for numbers; the text case below pins all of it.
    const auto reply = nlohmann::json::parse(NativeBridge::successEnvelope(result));
    EXPECT_FALSE(reply["ok"].get<bool>());
    EXPECT_EQ(reply["error"]["code"], "Internal");
    EXPECT_TRUE(reply["error"]["message"].get<std::string>().starts_with("Failed to encode result: "));
  }
  // The byte 0xff cannot occur anywhere in UTF-8.
  Json text = Json::object();
  text["name"] = std::string("bad \xff byte");
  EXPECT_EQ(NativeBridge::successEnvelope(text),
            failure("Internal", "Failed to encode result: encoded JSON is not UTF-8"));
}

// Here the failure's own message cannot be encoded, so reporting that in a second envelope built
// from it could fail again. The constant text ends the chain, at the price of losing the original
// code and message.
TEST(BridgeProtocol, UnwritableFailureGivesTheFallbackText) {
  const auto reply = NativeBridge::errorEnvelope(NativeError(ErrorCode::ioError, "bad \xff byte"));
  EXPECT_EQ(reply, NativeBridge::kFallbackFailure);
}

// An error made with NativeError::platform becomes Internal, and the method key is put before its
// message to show where it came from. An error with a code of its own, such as cancelled, keeps
// code and message without the prefix.
TEST(BridgeProtocol, ForeignFailuresBecomeInternalWithTheMethodKey) {
  EXPECT_EQ(NativeBridge::failureEnvelope("probe_media", NativeError::platform("the file is damaged")),
            failure("Internal", "probe_media: the file is damaged"));
  EXPECT_EQ(
      NativeBridge::failureEnvelope("transcribe", NativeError(ErrorCode::cancelled, "Making captions was cancelled")),
      failure("Cancelled", "Making captions was cancelled"));
}

// Vectors are compared element by element, so a method that is added, renamed or moved fails here
// until this list matches. A new method also changes the count of 80 in the last test.
TEST(BridgeProtocol, TheTableIsTheFixedVocabularyInItsOrder) {
  const std::vector<std::string_view> expected = {
      "get_system_info",
      "check_permissions",
      "request_permission",
      "open_privacy_settings",
      "enumerate_displays",
      "display_at_pointer",
      "enumerate_windows",
      "display_thumbnail",
      "window_thumbnail",
      "app_icon",
      "take_screenshot",
      "enumerate_cameras",
      "enumerate_screen_devices",
      "enumerate_microphones",
      "select_area",
      "pick_colour",
      "screenshot_countdown",
      "start_capture",
      "pause_capture",
      "resume_capture",
      "stop_capture",
      "capture_status",
      "set_microphone_muted",
      "enable_microphone",
      "set_system_audio",
      "set_drawing",
      "enable_camera_overlay",
      "set_camera_overlay_visible",
      "camera_preview_frame",
      "stop_camera_preview",
      "probe_media",
      "probe_duration",
      "generate_thumbnail",
      "preview_frames",
      "probe_image",
      "image_thumbnail",
      "image_as_png",
      "check_picture",
      "export_video",
      "set_desktop_icons_hidden",
      "export_sequence",
      "export_sequence_frame",
      "export_frame",
      "cancel_export",
      "get_launch_at_login",
      "set_launch_at_login",
      "share_files",
      "reveal_in_finder",
      "move_to_trash",
      "copy_image_data_to_clipboard",
      "copy_file_to_clipboard",
      "copy_image_to_clipboard",
      "save_file_as",
      "start_scroll_capture",
      "finish_scroll_capture",
      "cancel_scroll_capture",
      "copy_text_to_clipboard",
      "audio_levels",
      "merge_audio_tracks",
      "read_text",
      "caption_languages",
      "transcribe",
      "cancel_transcription",
      "camera_blur_frame",
      "pin_image",
      "unpin_all",
      "show_capture_preview",
      "open_with_default_app",
      "update_toolbar",
      "start_microphone_monitor",
      "prepare_sound",
      "stop_microphone_monitor",
      "show_capture_panel",
      "update_camera_bubble",
      "update_capture_panel",
      "hide_capture_panel",
      "hide_toolbar",
      "show_teleprompter",
      "set_teleprompter_paused",
      "hide_teleprompter",
  };
  EXPECT_EQ(NativeBridge::methodKeys(), expected);
}

// The log line names the method and the error code but not the message. A line is written once a
// method name has been read, even an unknown one; a request that is not JSON or has no method
// leaves none.
TEST(BridgeProtocol, MethodFailuresAreLoggedOnceByCodeAndRequestFailuresNot) {
  struct Case {
    const char* name;
    std::string request;
    std::vector<std::string> lines;
  };
  const std::string bridge = "[com.kovane.capture::bridge][ERROR] ";
  const Case cases[] = {
      {"unknown method", R"({"method":"nope"})", {bridge + "nope failed: InvalidRequest"}},
      {"params that do not decode",
       R"({"method":"probe_media","params":5})",
       {bridge + "probe_media failed: InvalidRequest"}},
      {"service failure", R"({"method":"stop_capture"})", {bridge + "stop_capture failed: InvalidState"}},
      {"success", R"({"method":"capture_status"})", {}},
      {"not json", "not json", {}},
      {"no method", R"({"params":{}})", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case has its own capture, so lines logged by an earlier case do not count. Comparing
    // the whole list also catches a failure that is logged twice.
    platform_testing::LogCapture log;
    invoke(c.request.c_str());
    EXPECT_EQ(log.lines(), c.lines);
  }

  // Building a failure envelope directly logs nothing, and neither does a null request. The
  // logging belongs to the invocation, so code that only formats an error adds no second line.
  platform_testing::LogCapture log;
  invoke(nullptr);
  NativeBridge::failureEnvelope("transcribe", NativeError(ErrorCode::cancelled, "Making captions was cancelled"));
  NativeBridge::failureEnvelope("probe_media", NativeError::platform("the file is damaged"));
  EXPECT_TRUE(log.lines().empty());
}

TEST(BridgeProtocol, TheTableHoldsEveryMethodOnce) {
  const auto& keys = NativeBridge::methodKeys();
  EXPECT_EQ(keys.size(), 80u);
  // The set drops repeats, so equal sizes mean that no key occurs twice.
  std::set<std::string_view> unique(keys.begin(), keys.end());
  EXPECT_EQ(unique.size(), keys.size());
  // A string is sent as params to every remaining key. Methods that decode params refuse it before
  // doing any work, but those that take none ignore it and really run, so a new method without
  // params that waits for the user must be skipped like the colour picker.
  for (auto key : keys) {
    SCOPED_TRACE(std::string(key));
    // The colour picker takes no parameters and waits for a click on the screen.
    if (key == "pick_colour") continue;
    // Every key is matched: none answers "Unknown method".
    auto message = testing::errorMessage(invoke(key, nlohmann::json("not an object")));
    // Success gives an empty message, which passes too: the check is only that the key reaches a
    // handler, not that the call works on this computer.
    EXPECT_FALSE(message.starts_with("Unknown method"));
  }
}

}  // namespace
}  // namespace kovane::native
