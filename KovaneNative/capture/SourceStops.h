#pragma once

// What a recording reports when one of its sources fails: the error code and the sentence of the
// recording's interruption, by the kind of source that was recorded, and of a screen stream that
// does not start.

#include <string>
#include <utility>

#include "bridge/Models.h"
#include "bridge/NativeError.h"
#include "capture/Sources.h"

namespace kovane::native::capture {

// `screen`: the screen source stopped (not a sound).
std::pair<ErrorCode, std::string> describeSourceStop(CaptureSource::Type recorded, bool screen, const SourceStop& stop);

// The screen's stream refused to start: "The capture stream could not start: " and why, with the
// refusal's code, except that CaptureInitializationFailed becomes AudioInitializationFailed when
// the microphone was asked for.
NativeError streamStartFailure(const NativeError& error, bool microphone);

}  // namespace kovane::native::capture
