#pragma once

// The checks every preset's content passes before it is stored, listed as valid or imported.

#include <filesystem>
#include <optional>

#include "errors/app_error.h"
#include "presets/style.h"
#include "video/member_checks.h"

namespace kovane::presets {

// The edit document's frame check, with the image path checked as written: a stored preset
// keeps its form when the picture is moved, and imports check the file themselves.
inline AppResult<std::optional<FrameStyle>> validate_frame_style(const FrameStyle& frame) {
  return video::validate_frame_style(frame, video::ChosenFile::AsWritten);
}
using video::validate_cursor_style;

AppStatus check_export_format(const std::optional<FrameStyle>& frame, exports::ExportPreset preset,
                              settings::ContainerFormat container, bool has_target_size);

// The name trimmed and a frame or cursor that draws nothing removed, or the first refusal.
AppResult<StyleContent> validate_style_content(StyleContent content);

// For content that arrives from a file: a background image must be an existing regular file
// that holds a picture, or InvalidRequest "Choose the background image again.".
AppStatus check_background_image_file(const StyleContent& content);

}  // namespace kovane::presets
