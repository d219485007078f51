#pragma once

// The style preset file: pretty-printed JSON with "format" "kovane-capture-style" and "version" 1,
// then the preset's name, frame, cursor, zoom and export choice.

#include <string>
#include <string_view>

#include "errors/app_error.h"
#include "presets/style.h"

namespace kovane::presets {

inline constexpr std::size_t kMaxPresetFileBytes = 65536;

AppResult<std::string> write_preset_file(const StylePreset& preset);

// Checked content, or InvalidRequest "That file isn't a kovane capture style preset." (and the
// newer-version and content-check messages).
AppResult<StyleContent> parse_preset_file(std::string_view text);

}  // namespace kovane::presets
