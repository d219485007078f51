#pragma once

// The checks a recording configuration passes before a recording starts or is estimated, and the
// pixel size its source delivers.

#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

#include "core/core.h"
#include "errors/app_error.h"
#include "platform/native/sources.h"
#include "platform/native/system_info.h"
#include "recorder/config.h"
#include "runtime/runtime.h"

namespace kovane::recorder {

using PixelSize = std::pair<std::uint32_t, std::uint32_t>;

// The first failing check of eighteen, in their fixed order, or nothing.
AppStatus validate_config(const RecordingConfig& config, const native::SystemInfo& system);

// The pixel size of a display, window, area or camera source from the given lists.
AppResult<PixelSize> capture_pixel_size(const CaptureSource& source, const std::vector<native::Display>& displays,
                                        const std::vector<native::CaptureWindow>& windows);

// Asks the native layer for what the source needs (displays, windows or devices) and measures it.
runtime::Task<AppResult<PixelSize>> resolve_target(CoreRef core, CaptureSource source);

// The connected device with exactly this identifier; NotFound with the discovery's guidance.
runtime::Task<AppResult<native::ScreenDevice>> find_screen_device(CoreRef core, std::string device_id);

}  // namespace kovane::recorder
