#pragma once

// The native layer's one error value: a code from a closed list and a sentence for the user.

#include <array>
#include <cstdint>
#include <exception>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace kovane::native {

enum class ErrorCode : std::uint8_t {
  screenPermissionDenied,
  microphonePermissionDenied,
  cameraPermissionDenied,
  systemAudioUnavailable,
  displayUnavailable,
  windowUnavailable,
  captureInitializationFailed,
  encoderInitializationFailed,
  audioInitializationFailed,
  cameraInitializationFailed,
  recordingFailed,
  exportFailed,
  screenshotFailed,
  transcriptionFailed,
  aiUnavailable,
  notSupported,
  invalidRequest,
  invalidState,
  cancelled,
  ioError,
  internal,
};

inline constexpr std::size_t kErrorCodeCount = 21;

// The wire string of a code ("AIUnavailable", "IoError", ...).
std::string_view rawValue(ErrorCode code);
// Exact, case-sensitive lookup of a wire string.
std::optional<ErrorCode> errorCodeFromRawValue(std::string_view text);
// Every code in declaration order.
const std::array<ErrorCode, kErrorCodeCount>& allErrorCodes();

struct NativeError {
  // Where a failure came from: raised as a NativeError by the native layer itself, or a foreign
  // failure (a library or system error, a cancelled task) that the bridge reports differently.
  enum class Origin : std::uint8_t { native, platform, taskCancelled };

  ErrorCode code = ErrorCode::internal;
  std::string message;
  Origin origin = Origin::native;

  NativeError() = default;
  NativeError(ErrorCode c, std::string m) : code(c), message(std::move(m)) {}

  // A library or system failure that no handler turned into a NativeError; message is its description.
  static NativeError platform(std::string description);
  // What a cancelled asynchronous task fails with.
  static NativeError taskCancelled();
  // The exception in flight, as a platform failure (call inside a catch block).
  static NativeError fromCurrentException();

  // A NativeError passes unchanged; a cancelled task becomes Cancelled "<context>: cancelled";
  // anything else becomes <fallback> "<context>: <description>".
  static NativeError from(const NativeError& error, ErrorCode fallback, std::string_view context);

  // "<wire code>: <message>"
  std::string text() const;

  friend bool operator==(const NativeError& a, const NativeError& b) {
    return a.code == b.code && a.message == b.message;
  }
};

template <class T>
using NativeResult = std::expected<T, NativeError>;
using NativeStatus = std::expected<void, NativeError>;

inline std::unexpected<NativeError> fail(ErrorCode code, std::string message) {
  return std::unexpected(NativeError(code, std::move(message)));
}

}  // namespace kovane::native
