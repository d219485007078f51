/*
 * Converts error codes to and from their wire strings and builds the error values that the bridge
 * reports. Foreign failures first get an origin tag from platform, taskCancelled or
 * fromCurrentException. The later call to from uses that tag to decide whether to keep the error
 * or rewrite it with the caller's fallback code and context.
 */
#include "bridge/NativeError.h"

#include <exception>
#include <stdexcept>

namespace kovane::native {
namespace {

// Indexed by the numeric value of ErrorCode, so the order must match the enum: invalidRequest is
// 16 and entry 16 is "InvalidRequest". A short list would still compile, leaving empty strings at
// the end.
constexpr std::array<std::string_view, kErrorCodeCount> kWire{
    "ScreenPermissionDenied",
    "MicrophonePermissionDenied",
    "CameraPermissionDenied",
    "SystemAudioUnavailable",
    "DisplayUnavailable",
    "WindowUnavailable",
    "CaptureInitializationFailed",
    "EncoderInitializationFailed",
    "AudioInitializationFailed",
    "CameraInitializationFailed",
    "RecordingFailed",
    "ExportFailed",
    "ScreenshotFailed",
    "TranscriptionFailed",
    "AIUnavailable",
    "NotSupported",
    "InvalidRequest",
    "InvalidState",
    "Cancelled",
    "IoError",
    "Internal",
};

}  // namespace

// No bounds check, so code must be a declared enumerator.
std::string_view rawValue(ErrorCode code) {
  return kWire[static_cast<std::size_t>(code)];
}

std::optional<ErrorCode> errorCodeFromRawValue(std::string_view text) {
  for (std::size_t i = 0; i < kWire.size(); ++i) {
    if (kWire[i] == text) return static_cast<ErrorCode>(i);
  }
  return std::nullopt;
}

const std::array<ErrorCode, kErrorCodeCount>& allErrorCodes() {
  static const auto codes = [] {
    std::array<ErrorCode, kErrorCodeCount> out{};
    for (std::size_t i = 0; i < out.size(); ++i) out[i] = static_cast<ErrorCode>(i);
    return out;
  }();
  return codes;
}

NativeError NativeError::platform(std::string description) {
  NativeError error(ErrorCode::internal, std::move(description));
  error.origin = Origin::platform;
  return error;
}

NativeError NativeError::taskCancelled() {
  NativeError error(ErrorCode::cancelled, "The operation was cancelled.");
  error.origin = Origin::taskCancelled;
  return error;
}

NativeError NativeError::fromCurrentException() {
  try {
    // Rethrows the exception being handled so its type can be examined; with none in flight, this
    // terminates the process.
    throw;
  } catch (const std::exception& e) {
    return platform(e.what());
  } catch (...) {
    return platform("an unknown error occurred");
  }
}

NativeError NativeError::from(const NativeError& error, ErrorCode fallback, std::string_view context) {
  switch (error.origin) {
    case Origin::native: return error;
    case Origin::taskCancelled: return NativeError(ErrorCode::cancelled, std::string(context) + ": cancelled");
    case Origin::platform: break;
  }
  // The result has origin native, so passing it through from again adds no second prefix.
  return NativeError(fallback, std::string(context) + ": " + error.message);
}

std::string NativeError::text() const {
  return std::string(rawValue(code)) + ": " + message;
}

}  // namespace kovane::native
