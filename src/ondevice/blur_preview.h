#pragma once

// What the camera's background blur will look like at one moment of a recording whose camera was
// recorded as its own track: the native layer draws the frame, the host checks the request.

#include <string>

#include "core/core.h"
#include "errors/app_error.h"
#include "runtime/runtime.h"
#include "video/edits.h"

namespace kovane::ondevice {

// "data:image/png;base64,{frame}".
runtime::Task<AppResult<std::string>> preview_camera_blur(CoreRef core, std::string recording_id, double at_seconds,
                                                          video::BackgroundBlur blur);

}  // namespace kovane::ondevice
