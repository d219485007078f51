/*
 * Turns a method name and JSON parameters into a call of the native layer's C function and its
 * reply into a value or an AppError. native_call moves the work to the blocking pool, where the
 * invoker runs; for NativeLayer that is invoke_sync, which builds the request text, calls the C
 * function, frees the reply and has decode_reply take the envelope apart. Replies that break the
 * envelope's form are logged in detail but reach the caller as a general Internal error, while
 * failures the layer reports itself keep their code and message.
 */
#include "platform/native/invoker.h"

#include <algorithm>
#include <array>
#include <cctype>

#include "kovane_native.h"
#include "logging/log.h"
#include "platform/native/strict_json.h"

namespace kovane::native {
namespace {

constexpr std::string_view kTarget = "kovane_capture_lib::platform::native";

// An empty text is blank too. The unsigned char matters, because std::isspace is undefined for
// negative values, which bytes above 127 can be as plain char.
bool is_blank(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isspace(c) != 0; });
}

// The fault goes to the log only; the returned error carries a general text that can be shown to
// the user.
AppError malformed(std::string_view method, std::string_view fault) {
  log::error(kTarget, "native `{}` returned malformed JSON: {}", method, fault);
  return AppError::internal("The native capture layer returned malformed data.");
}

// A reply string owned by this scope and handed back to the native layer's allocator.
struct ReplyFree {
  void operator()(char* reply) const { kovane_native_free_string(reply); }
};

}  // namespace

// Compares the code with the wire name of each listed value, so most codes need no mapping of
// their own. "IoError" is the one spelled differently. Whatever is not listed becomes Internal,
// even where AppErrorCode has a matching value, as with DiskSpaceLow; a code the layer newly
// reports has to be added to the table.
AppErrorCode error_code_from_native(std::string_view code) {
  static constexpr std::array<AppErrorCode, 19> kSameName{
      AppErrorCode::ScreenPermissionDenied,
      AppErrorCode::MicrophonePermissionDenied,
      AppErrorCode::CameraPermissionDenied,
      AppErrorCode::SystemAudioUnavailable,
      AppErrorCode::DisplayUnavailable,
      AppErrorCode::WindowUnavailable,
      AppErrorCode::CaptureInitializationFailed,
      AppErrorCode::EncoderInitializationFailed,
      AppErrorCode::AudioInitializationFailed,
      AppErrorCode::CameraInitializationFailed,
      AppErrorCode::RecordingFailed,
      AppErrorCode::ExportFailed,
      AppErrorCode::AiUnavailable,
      AppErrorCode::TranscriptionFailed,
      AppErrorCode::ScreenshotFailed,
      AppErrorCode::NotSupported,
      AppErrorCode::InvalidRequest,
      AppErrorCode::InvalidState,
      AppErrorCode::Cancelled,
  };
  for (auto candidate : kSameName) {
    if (wire_name(candidate) == code) return candidate;
  }
  if (code == "IoError") return AppErrorCode::Io;
  return AppErrorCode::Internal;
}

// Used when a native failure brings no text. The switch has no default case, so a compiler can
// warn when a new code lacks a message; the return after it covers values outside the enumeration.
std::string default_message(AppErrorCode code) {
  switch (code) {
    // What grants each access on this desktop: the X11 session (the screen), the sound server (the
    // microphone), the video devices' permissions (the camera).
    case AppErrorCode::ScreenPermissionDenied:
      return "kovane capture needs Screen Recording permission. Enable it by signing in to an X11 session, which "
             "needs nothing more to record the screen.";
    case AppErrorCode::MicrophonePermissionDenied:
      return "Microphone access is off. Enable it in the sound settings, and make sure the sound server "
             "(PulseAudio or PipeWire) is running.";
    case AppErrorCode::CameraPermissionDenied:
      return "Camera access is off. Enable it by adding your user to the video group (or giving it access to "
             "the camera's device file), then sign out and back in.";
    case AppErrorCode::SystemAudioUnavailable: return "System audio capture is not available on this computer.";
    case AppErrorCode::DisplayUnavailable: return "The selected display is no longer available.";
    case AppErrorCode::WindowUnavailable: return "The selected window is no longer available.";
    case AppErrorCode::CaptureInitializationFailed: return "Screen capture could not be started.";
    case AppErrorCode::EncoderInitializationFailed:
      return "The video encoder could not be started with these settings.";
    case AppErrorCode::AudioInitializationFailed: return "Audio capture could not be started.";
    case AppErrorCode::CameraInitializationFailed: return "The camera could not be started.";
    case AppErrorCode::DiskSpaceLow: return "There is not enough free disk space to record safely.";
    case AppErrorCode::RecordingFailed: return "The recording failed.";
    case AppErrorCode::ExportFailed: return "The export failed.";
    case AppErrorCode::RecoveryFailed: return "The unfinished recording could not be recovered.";
    case AppErrorCode::AiUnavailable: return "Kovane AI is unavailable right now.";
    case AppErrorCode::AiNotConfigured: return "Kovane AI is not set up. Add your Kovane AI key in Settings \u203a AI.";
    case AppErrorCode::TranscriptionFailed: return "Transcription failed.";
    case AppErrorCode::ScreenshotFailed: return "The screenshot could not be captured.";
    case AppErrorCode::NotSupported: return "This feature is not supported on this computer.";
    case AppErrorCode::NotFound: return "The item could not be found.";
    case AppErrorCode::InvalidRequest: return "The request was invalid.";
    case AppErrorCode::InvalidState: return "That action is not available right now.";
    case AppErrorCode::InvalidPath: return "That location cannot be used.";
    case AppErrorCode::Cancelled: return "Cancelled.";
    case AppErrorCode::Database: return "The library database reported an error.";
    case AppErrorCode::Io: return "A file operation failed.";
    case AppErrorCode::Internal: return "Something went wrong.";
  }
  return "Something went wrong.";
}

// Expects an object with a boolean "ok", and optionally "result" and "error". For example,
// {"ok":false,"error":{"code":"Cancelled"}} gives the code Cancelled with the message
// "Cancelled.", and {"ok":true,"result":5} gives 5.
AppResult<nlohmann::json> decode_reply(std::string_view method, std::string_view reply) {
  auto parsed = parse_strict(reply);
  if (!parsed) return std::unexpected(malformed(method, parsed.error()));
  auto& envelope = *parsed;
  if (!envelope.is_object()) return std::unexpected(malformed(method, "the reply is not an object"));

  auto ok = envelope.find("ok");
  if (ok == envelope.end()) return std::unexpected(malformed(method, "missing field `ok`"));
  if (!ok->is_boolean()) return std::unexpected(malformed(method, "`ok` is not a boolean"));

  // The error body is read whenever present, also beside "ok": true, so a bad one is malformed.
  std::string code = "Internal";
  // If "ok" is false and there is no error body, these defaults stand and the caller gets Internal
  // with "Something went wrong."
  std::string message;
  // A null "error" counts as absent. Once there is a body, "code" is required and "message" is
  // optional.
  if (auto error = envelope.find("error"); error != envelope.end() && !error->is_null()) {
    if (!error->is_object()) return std::unexpected(malformed(method, "`error` is not an object"));
    auto code_field = error->find("code");
    if (code_field == error->end()) return std::unexpected(malformed(method, "missing field `code`"));
    if (!code_field->is_string()) return std::unexpected(malformed(method, "`code` is not a string"));
    code = code_field->get<std::string>();
    if (auto message_field = error->find("message"); message_field != error->end()) {
      if (!message_field->is_string()) return std::unexpected(malformed(method, "`message` is not a string"));
      message = message_field->get<std::string>();
    }
  }

  if (ok->get<bool>()) {
    // A success without "result" gives null, so methods that return nothing need not send the
    // field.
    auto result = envelope.find("result");
    return result == envelope.end() ? nlohmann::json(nullptr) : std::move(*result);
  }
  const AppErrorCode mapped = error_code_from_native(code);
  // Done after the mapping, so an unknown code without a message gets the text for Internal.
  if (is_blank(message)) message = default_message(mapped);
  // The log line has the mapped code but not the message.
  log::warn(kTarget, "native `{}` failed with {}", method, display_name(mapped));
  return std::unexpected(AppError{mapped, std::move(message)});
}

AppResult<std::string> request_text(std::string_view method, const nlohmann::json& params) {
  std::string text;
  try {
    // An ordered map: "method" comes before "params", and every object's keys are sorted.
    nlohmann::json envelope = {{"method", std::string(method)}, {"params", params}};
    // dump throws when a string is not valid UTF-8; the handler turns that into an error value, so
    // the caller has one way to see failure.
    text = envelope.dump();
  } catch (const nlohmann::json::exception& e) {
    return std::unexpected(app_error_from_json(e.what()));
  }
  // The request is passed on as a C string, which ends at its first NUL, so a text holding one is
  // refused instead of being cut short.
  if (text.find('\0') != std::string::npos) {
    return std::unexpected(AppError::invalid_request("Request contained a NUL byte."));
  }
  return text;
}

// Blocks the calling thread until the native layer answers, which is why coroutines go through
// native_call. A request that cannot be built is returned as an error without calling the layer.
AppResult<nlohmann::json> invoke_sync(std::string_view method, const nlohmann::json& params) {
  auto request = request_text(method, params);
  if (!request) return std::unexpected(std::move(request.error()));
  // The unique_ptr gives the reply back through kovane_native_free_string on every way out,
  // including an exception while the text is copied.
  std::unique_ptr<char, ReplyFree> reply(kovane_native_invoke(request->c_str()));
  if (!reply)
    return std::unexpected(AppError::internal(fmt::format("Native method `{}` returned no response.", method)));
  const std::string text = repair_utf8(reply.get());
  // The text has been copied into a string by now, so the native buffer can be released before the
  // decoding instead of being held through it.
  reply.reset();
  return decode_reply(method, text);
}

AppResult<nlohmann::json> NativeLayer::invoke(std::string_view method, const nlohmann::json& params) const {
  return invoke_sync(method, params);
}

// For replies whose envelope was good but whose result does not fit the method, as when
// pick_colour finds no `hex`. The fault is logged, and the caller gets a general Internal error.
AppError unexpected_shape(std::string_view method, std::string_view fault) {
  log::error(kTarget, "native `{}` returned an unexpected shape: {}", method, fault);
  return AppError::internal("The native capture layer returned unexpected data.");
}

namespace {

// The blocking part of a native call, as a coroutine of its own so that it can be started on the
// blocking pool. (A capturing lambda handed to co_spawn is copied bytewise by GCC 12, which breaks
// its members; a coroutine's by-value parameters are moved properly.)
runtime::Task<AppResult<nlohmann::json>> invoke_blocking(std::shared_ptr<NativeInvoker> invoker, std::string method,
                                                         nlohmann::json params) {
  // The coroutine owns the shared pointer, the name and the parameters, so they stay alive until
  // the call returns, even if the caller lets go of its own.
  co_return invoker->invoke(method, params);
}

}  // namespace

// Takes its arguments by value because the coroutine can be suspended long after the caller's
// temporaries are gone. While the native call occupies a thread of the blocking pool, the awaiting
// task is only suspended and holds up no thread of its own.
runtime::Task<AppResult<nlohmann::json>> native_call(std::shared_ptr<NativeInvoker> invoker, std::string method,
                                                     nlohmann::json params) {
  try {
    co_return co_await asio::co_spawn(runtime::blocking_pool(),
                                      invoke_blocking(std::move(invoker), std::move(method), std::move(params)),
                                      asio::use_awaitable);
  } catch (...) {
    // An exception thrown inside the spawned coroutine comes out of the co_await and is turned
    // into an error value here, so callers need to check only the result.
    co_return std::unexpected(runtime::task_fault_error(std::current_exception()));
  }
}

}  // namespace kovane::native
