/*
 * Turns a fixed sentence into a notSupported failure that a method can return directly, whatever
 * its success type. The sentences are kept here as constants so that the methods of one subsystem
 * answer with the same text.
 */
#pragma once

// The answer of a service whose subsystem has not landed in this build yet.

#include <string>
#include <string_view>

#include "NativeError.h"

namespace kovane::native {

// Returning a bare std::unexpected lets one function serve NativeResult<bool>,
// NativeResult<ScreenshotResult> and NativeStatus alike. The view is copied into a string, so the
// error doesn't depend on the caller's text.
inline std::unexpected<NativeError> notBuilt(std::string_view sentence) {
  return fail(ErrorCode::notSupported, std::string(sentence));
}

inline constexpr std::string_view kScreenCapture = "Screen capture is not available in this build yet.";
inline constexpr std::string_view kMicrophone = "Microphone capture is not available in this build yet.";
inline constexpr std::string_view kMediaTools = "Reading media files is not available in this build yet.";
inline constexpr std::string_view kFileActions = "File and clipboard actions are not available in this build yet.";
inline constexpr std::string_view kPanels = "On-screen panels are not available in this build yet.";
inline constexpr std::string_view kPermissions = "Checking permissions is not available in this build yet.";
inline constexpr std::string_view kTextRecognition = "Reading text from images is not available in this build yet.";
inline constexpr std::string_view kSharing = "Sharing is not available in this build yet.";

}  // namespace kovane::native
