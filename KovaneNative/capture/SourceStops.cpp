#include "capture/SourceStops.h"

namespace kovane::native::capture {

std::pair<ErrorCode, std::string> describeSourceStop(CaptureSource::Type recorded, bool screen,
                                                     const SourceStop& stop) {
  const std::string& d = stop.description;
  // A camera or device that stops delivering (stall, unplugged) is the camera's failure.
  if (screen && recorded == CaptureSource::Type::camera) {
    return {ErrorCode::cameraInitializationFailed,
            "The camera stopped delivering video. It may have been disconnected or taken by another app."};
  }
  if (screen && recorded == CaptureSource::Type::device) {
    return {ErrorCode::cameraInitializationFailed,
            "The video capture device stopped sending its screen. It may have been unplugged, locked, or gone to "
            "sleep."};
  }
  const bool window = recorded == CaptureSource::Type::window;
  if (stop.kind == SourceStop::Kind::accessRevoked) {
    return {ErrorCode::screenPermissionDenied, "Screen recording permission was revoked: " + d};
  }
  // A window whose picture stops coming, for whatever reason, is a window that is no longer there
  // to record; a sound that stops is the stream's failure whatever is recorded.
  if (window && screen) return {ErrorCode::windowUnavailable, "The captured window is no longer available: " + d};
  if (screen && stop.kind != SourceStop::Kind::other) {
    return {ErrorCode::displayUnavailable, "The captured display is no longer available: " + d};
  }
  return {ErrorCode::recordingFailed, "The capture stream stopped: " + d};
}

NativeError streamStartFailure(const NativeError& error, bool microphone) {
  // The stream carries the microphone too, so a stream that does not start is the sound's failure
  // as much as the picture's.
  const bool general = error.code == ErrorCode::captureInitializationFailed;
  return NativeError(general && microphone ? ErrorCode::audioInitializationFailed : error.code,
                     "The capture stream could not start: " + error.message);
}

}  // namespace kovane::native::capture
