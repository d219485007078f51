#pragma once

// The keystroke track of a recording: the key labels the capture wrote into "keystrokes.jsonl",
// kept beside the library and read back as labels.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/library_paths.h"
#include "database/recording.h"
#include "errors/app_error.h"
#include "video/edits.h"

namespace kovane::keystrokes {

struct LabelStep {
  double t = 0;
  std::string text;
};

struct KeystrokeLabel {
  std::uint32_t id = 0;
  double start = 0;
  double end = 0;
  std::string text;  // the text of its latest step
  std::vector<LabelStep> steps;
};

// What an export or a rebuild draws: the track and the labels to leave out.
using ExportKeystrokes = video::ExportKeystrokes;

// The labels of a track file, by start time then id; damaged lines are skipped.
AppResult<std::vector<KeystrokeLabel>> read_track(const std::filesystem::path& path);

// The labels to draw for a recording, or none: no track, labels switched off, the file gone, an
// unreadable file (logged) or every label hidden.
std::optional<ExportKeystrokes> read_track_or_warn(const database::Recording& recording);

// Moves "keystrokes.jsonl" of the session folder to "{id}.jsonl" in the keystroke-tracks folder.
// None when there is no such file, when it is empty (it is deleted: no key was pressed), or when it
// cannot be moved (logged; the file stays where it is). A track that an earlier, interrupted finish already moved is
// given as it lies.
std::optional<database::KeystrokeTrack> keep_track(const LibraryPaths& paths, std::string_view id,
                                                   const std::filesystem::path& session_folder);

}  // namespace kovane::keystrokes
