#pragma once

// JSON readers and writers of the frame and cursor styles and of a preset's content. A reading
// error (missing key, wrong type, unknown name) makes the surrounding preset unreadable.

#include <expected>
#include <optional>
#include <string>

#include <nlohmann/json_fwd.hpp>

#include "presets/style.h"

namespace kovane::presets {

std::expected<FrameStyle, std::string> parse_frame_style_buffered(const nlohmann::json& value);
std::expected<CursorStyle, std::string> parse_cursor_style_buffered(const nlohmann::json& value);

// null when absent; "device" is left out when the frame has none. Members are inserted in
// declaration order, which an ordered JSON value keeps (the preset file).
template <class Json>
Json frame_style_value(const std::optional<FrameStyle>& frame);
template <class Json>
Json cursor_style_value(const std::optional<CursorStyle>& cursor);

nlohmann::json frame_style_to_value(const std::optional<FrameStyle>& frame);
nlohmann::json cursor_style_to_value(const std::optional<CursorStyle>& cursor);

// "name" required; "frame" and "cursor" optional (null = none); "zoom" and "export" optional
// objects with their defaults; other keys ignored.
std::expected<StyleContent, std::string> read_style_content(const nlohmann::json& object);

std::string_view wire_name(FrameImageFit fit);
std::string_view wire_name(FrameDevice device);
std::string_view wire_name(ExportCursorLook look);

}  // namespace kovane::presets
