#pragma once

// The one member of the edit document that only the host knows: the recording's keystroke
// labels, filled in just before the document is written for the renderer. The labels of a track
// file are read through KeystrokeLabelReader, which media analysis provides.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "database/recording.h"
#include "errors/app_error.h"
#include "video/edits.h"

namespace kovane::video {

// Reads the identifiers of the labels in a keystroke track file, or fails with the reading error.
class KeystrokeLabelReader {
 public:
  virtual ~KeystrokeLabelReader() = default;
  virtual AppResult<std::vector<std::uint32_t>> label_ids(const std::string& track_path) const = 0;
};

// The recording's keystrokes for the renderer, or none: no track, a track not shown, a path that
// is not a regular file, a track that cannot be read (logged as a warning), or no label left to
// draw. Never fails.
std::optional<ExportKeystrokes> read_track_or_warn(const database::Recording& recording,
                                                   const KeystrokeLabelReader& reader);

}  // namespace kovane::video
