#pragma once

// What a recording reports when one of its sources ends on its own: the error code and the
// sentence of the recording's interruption, by the kind of source that was recorded.

#include <string>
#include <utility>

#include "Models.h"
#include "NativeError.h"
#include "capture/Sources.h"

namespace kovane::native::capture {

// `screen`: the screen source stopped (not a sound).
std::pair<ErrorCode, std::string> describeSourceStop(CaptureSource::Type recorded, bool screen, const SourceStop& stop);

}  // namespace kovane::native::capture
