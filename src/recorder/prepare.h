#pragma once

// Readying a recording ahead of its start (while its countdown runs): the sound it will record
// starts flowing from the sound server now, so that it is there from the recording's first picture.

#include "core/core.h"
#include "errors/app_error.h"
#include "recorder/config.h"
#include "runtime/runtime.h"

namespace kovane::recorder {

// Best effort: a sound that cannot be opened now is opened, or refused with its reason, by the
// start. Takes no recorder lock and changes no state; what is not used soon is let go.
runtime::Task<AppStatus> prepare(CoreRef core, RecordingConfig config);

}  // namespace kovane::recorder
