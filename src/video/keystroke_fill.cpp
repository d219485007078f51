/*
 * Decides whether a recording's keystroke track goes to the renderer. The file is read only to
 * learn whether a label is left to draw; the result carries the path and the hidden identifiers,
 * not the labels.
 */
#include "video/keystroke_fill.h"

#include <algorithm>
#include <filesystem>

#include "logging/log.h"

namespace kovane::video {

std::optional<ExportKeystrokes> read_track_or_warn(const database::Recording& recording,
                                                   const KeystrokeLabelReader& reader) {
  const auto& track = recording.keystroke_track;
  if (!track || !track->shown) return std::nullopt;
  std::error_code ec;
  // The error code keeps a missing path from throwing; it gives none without a warning.
  if (!std::filesystem::is_regular_file(std::filesystem::status(track->path, ec))) return std::nullopt;
  auto ids = reader.label_ids(track->path);
  if (!ids) {
    log::warn("kovane_capture_lib::keystrokes", "keystroke track unreadable for {}: {}", recording.id,
              wire_name(ids.error().code));
    return std::nullopt;
  }
  const bool any_shown = std::any_of(ids->begin(), ids->end(), [&](std::uint32_t id) {
    return std::find(track->hidden.begin(), track->hidden.end(), id) == track->hidden.end();
  });
  if (!any_shown) return std::nullopt;
  return ExportKeystrokes{track->path, track->hidden};
}

}  // namespace kovane::video
