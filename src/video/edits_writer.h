#pragma once

// The checked edit document as the native renderer reads it: a JSON value whose objects list
// their keys in byte order, numbers that are not finite written as null, and each member either
// always written, written as null or left out as the native decoder expects.

#include <optional>

#include <nlohmann/json_fwd.hpp>

#include "video/edits.h"

namespace kovane::video {

nlohmann::json video_edits_to_value(const VideoEdits& edits);
// Null when there is no music.
nlohmann::json music_track_to_value(const std::optional<MusicTrack>& music);
nlohmann::json crop_rect_to_value(const CropRect& rect);
nlohmann::json background_blur_to_value(const BackgroundBlur& blur);
// Null when there is no frame; "aspect" always written, "device" only when there is one.
nlohmann::json frame_style_to_value(const std::optional<FrameStyle>& frame);

// The same frame and cursor objects for Json = nlohmann::json or nlohmann::ordered_json (keys in
// declaration order, as the style preset file lists them).
template <class Json>
Json frame_style_value(const std::optional<FrameStyle>& frame);
template <class Json>
Json cursor_style_value(const std::optional<CursorStyle>& cursor);
// Writes `cursor` into `object`: null when there is no cursor style.
template <class Json>
void value_field_cursor(Json& object, const std::optional<CursorStyle>& cursor);

}  // namespace kovane::video
