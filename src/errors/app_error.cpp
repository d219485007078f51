/*
 * Turns failures into AppError values and AppError values into text. System errors pass through
 * io_kind_description, which reduces an error code to a short phrase, and app_error_from_io then
 * chooses the code and the sentence for the user from that phrase. One table, indexed by
 * AppErrorCode, gives both spellings of a code: the wire name goes into the JSON, the display name
 * into display and debug.
 */
#include "errors/app_error.h"

#include <array>
#include <cerrno>

#include <nlohmann/json.hpp>

#include "logging/log.h"

namespace kovane {
namespace {

struct CodeNames {
  std::string_view wire;
  std::string_view display;
};

// Rows stand in the order of AppErrorCode, because the enum value is the index: a row out of place
// would give a wrong name without a compile error. A missing row would leave empty names at the
// end, while one too many does not compile. The two spellings differ only for the two AI codes.
constexpr std::array<CodeNames, kAppErrorCodeCount> kNames{{
    {"ScreenPermissionDenied", "ScreenPermissionDenied"},
    {"MicrophonePermissionDenied", "MicrophonePermissionDenied"},
    {"CameraPermissionDenied", "CameraPermissionDenied"},
    {"SystemAudioUnavailable", "SystemAudioUnavailable"},
    {"DisplayUnavailable", "DisplayUnavailable"},
    {"WindowUnavailable", "WindowUnavailable"},
    {"CaptureInitializationFailed", "CaptureInitializationFailed"},
    {"EncoderInitializationFailed", "EncoderInitializationFailed"},
    {"AudioInitializationFailed", "AudioInitializationFailed"},
    {"CameraInitializationFailed", "CameraInitializationFailed"},
    {"DiskSpaceLow", "DiskSpaceLow"},
    {"RecordingFailed", "RecordingFailed"},
    {"ExportFailed", "ExportFailed"},
    {"RecoveryFailed", "RecoveryFailed"},
    {"AIUnavailable", "AiUnavailable"},
    {"AINotConfigured", "AiNotConfigured"},
    {"TranscriptionFailed", "TranscriptionFailed"},
    {"ScreenshotFailed", "ScreenshotFailed"},
    {"NotSupported", "NotSupported"},
    {"NotFound", "NotFound"},
    {"InvalidRequest", "InvalidRequest"},
    {"InvalidState", "InvalidState"},
    {"InvalidPath", "InvalidPath"},
    {"Cancelled", "Cancelled"},
    {"Database", "Database"},
    {"Io", "Io"},
    {"Internal", "Internal"},
}};

}  // namespace

// Works on bytes, not characters: UTF-8 sequences are copied through one byte at a time, except
// the two-byte control characters caught below.
std::string debug_quote(std::string_view text) {
  std::string out = "\"";
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Unsigned, so that bytes from 0x80 up do not turn negative and pass the c < 0x20 test.
    const auto c = static_cast<unsigned char>(text[i]);
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      case '\0': out += "\\0"; break;
      default:
        if (c < 0x20 || c == 0x7f) {
          out += fmt::format("\\u{{{:x}}}", c);
        } else if (c == 0xc2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) <= 0x9f) {
          // U+0080 to U+009F, the second block of control characters.
          out += fmt::format("\\u{{{:x}}}", static_cast<unsigned char>(text[i + 1]));
          ++i;
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  out += '"';
  return out;
}

// The code must be one of the enumerators, since the index is not checked.
std::string_view wire_name(AppErrorCode code) {
  return kNames[static_cast<size_t>(code)].wire;
}

std::string_view display_name(AppErrorCode code) {
  return kNames[static_cast<size_t>(code)].display;
}

// Matches the wire spelling exactly, case included: "AIUnavailable" gives AiUnavailable, but the
// display spelling "AiUnavailable" gives nullopt.
std::optional<AppErrorCode> app_error_code_from_wire(std::string_view name) {
  for (size_t i = 0; i < kNames.size(); ++i) {
    if (kNames[i].wire == name) return static_cast<AppErrorCode>(i);
  }
  return std::nullopt;
}

AppError AppError::not_found(std::string_view subject) {
  return {AppErrorCode::NotFound, std::string(subject) + " could not be found."};
}

AppError AppError::task_failed() {
  return {AppErrorCode::Internal, "A background task failed unexpectedly."};
}

AppError AppError::task_cancelled() {
  return {AppErrorCode::Cancelled, "Cancelled."};
}

std::string AppError::display() const {
  return std::string(display_name(code)) + ": " + message;
}

// The message goes through debug_quote, so one with line breaks still prints on a single line;
// display leaves it as it is.
std::string AppError::debug() const {
  return "AppError { code: " + std::string(display_name(code)) + ", message: " + debug_quote(message) + " }";
}

// The replace handler puts U+FFFD in place of invalid UTF-8 in the message; with the default
// handler dump would throw, and reporting an error would itself fail.
std::string AppError::to_json_text() const {
  // Built by hand to keep the member order "code" then "message".
  return "{\"code\":" + nlohmann::json(std::string(wire_name(code))).dump() +
         ",\"message\":" + nlohmann::json(message).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "}";
}

std::string into_invoke_error(const AppError& error) {
  return error.to_json_text();
}

std::string_view io_kind_description(std::error_code ec) {
  // The cases below are errno numbers, which mean something only in these two categories; the same
  // number in another category could be a different error.
  if (ec.category() != std::generic_category() && ec.category() != std::system_category()) return "other error";
  switch (ec.value()) {
    case ENOENT: return "entity not found";
    case EACCES:
    case EPERM: return "permission denied";
    case ECONNREFUSED: return "connection refused";
    case ECONNRESET: return "connection reset";
    case EHOSTUNREACH: return "host unreachable";
    case ENETUNREACH: return "network unreachable";
    case ECONNABORTED: return "connection aborted";
    case ENOTCONN: return "not connected";
    case EADDRINUSE: return "address in use";
    case EADDRNOTAVAIL: return "address not available";
    case ENETDOWN: return "network down";
    case EPIPE: return "broken pipe";
    case EEXIST: return "entity already exists";
    case EAGAIN: return "operation would block";
    case ENOTDIR: return "not a directory";
    case EISDIR: return "is a directory";
    case ENOTEMPTY: return "directory not empty";
    case EROFS: return "read-only filesystem or storage medium";
    case ELOOP: return "filesystem loop or indirection limit (e.g. symlink loop)";
    case ESTALE: return "stale network file handle";
    case EINVAL: return "invalid input parameter";
    case ETIMEDOUT: return "timed out";
    case ENOSPC: return "no storage space";
    case ESPIPE: return "seek on unseekable file";
    case EDQUOT: return "quota exceeded";
    case EFBIG: return "file too large";
    case EBUSY: return "resource busy";
    case ETXTBSY: return "executable file busy";
    case EDEADLK: return "deadlock";
    case EXDEV: return "cross-device link or rename";
    case EMLINK: return "too many links";
    case ENAMETOOLONG: return "invalid filename";
    case E2BIG: return "argument list too long";
    case EINTR: return "operation interrupted";
    case ENOSYS:
    case EOPNOTSUPP: return "unsupported";
    case ENOMEM: return "out of memory";
    case EINPROGRESS: return "in progress";
    case EMFILE:
    case ENFILE: return "too many open files";
    case EIO: return "input/output error";
    default: return "other error";
  }
}

// The phrase is logged before it is turned into a sentence, so the log keeps the kind even where
// the user's text leaves it out. ENOENT becomes NotFound with "The file could not be found.",
// EACCES and EPERM share the permission sentence, and ENOSPC gives "A file operation failed (no
// storage space)."
AppError app_error_from_io(std::error_code ec) {
  const std::string_view kind = io_kind_description(ec);
  log::warn("kovane_capture_lib::errors", "io error: {}", kind);
  // Compared by text, so these two phrases must stay the same as in io_kind_description; otherwise
  // the error falls through to the general sentence.
  if (kind == "entity not found") return AppError::not_found("The file");
  if (kind == "permission denied") {
    return {AppErrorCode::Io, "kovane capture does not have permission to access that location."};
  }
  return {AppErrorCode::Io, "A file operation failed (" + std::string(kind) + ")."};
}

// Takes the number as an argument, so the caller should read errno before another call can
// overwrite it.
AppError app_error_from_errno(int err) {
  return app_error_from_io(std::error_code(err, std::generic_category()));
}

AppError app_error_from_json(std::string_view what) {
  return {AppErrorCode::Internal, "Invalid data: " + std::string(what)};
}

}  // namespace kovane
