// What a recording says when its screen stream does not start.
#include <gtest/gtest.h>

#include "capture/SourceStops.h"

namespace kovane::native::capture {
namespace {

// Only the general start failure is turned into a sound failure, and only when a microphone was
// asked for. A code that already names the cause, such as a window that is gone, passes through
// unchanged.
TEST(SourceFailures, AStreamThatDoesNotStartSaysSoAndBlamesTheSoundWhenAMicrophoneWasAsked) {
  struct Case {
    const char* name;
    ErrorCode code;
    bool microphone;
    ErrorCode expected;
  };
  const Case cases[] = {
      {"general, no microphone", ErrorCode::captureInitializationFailed, false, ErrorCode::captureInitializationFailed},
      {"general, with the microphone", ErrorCode::captureInitializationFailed, true,
       ErrorCode::audioInitializationFailed},
      {"access refused keeps its code", ErrorCode::screenPermissionDenied, true, ErrorCode::screenPermissionDenied},
      {"a window gone keeps its code", ErrorCode::windowUnavailable, true, ErrorCode::windowUnavailable},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The same cause goes into every case, since the message must be built alike whether or not
    // the code is changed.
    const auto error = streamStartFailure(NativeError(c.code, "the X display went away"), c.microphone);
    EXPECT_EQ(error.code, c.expected);
    EXPECT_EQ(error.message, "The capture stream could not start: the X display went away");
  }
}

}  // namespace
}  // namespace kovane::native::capture
