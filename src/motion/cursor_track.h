#pragma once

// The cursor track a screen recording leaves beside it (cursor.jsonl): one pointer sample per
// line, read as a stream so that an hour of samples never sits in memory as text.

#include <filesystem>
#include <functional>
#include <optional>
#include <string_view>

#include "errors/app_error.h"

namespace kovane::motion {

// One line of the track. The pointer's shape ("c") and size ("s") are not needed here.
struct CursorSample {
  double t = 0;  // seconds since the capture started
  double x = 0;  // fractions of the captured picture from its top-left corner
  double y = 0;
  bool down = false;  // a button went down at this sample
  bool up = false;    // a button was released at this sample
};

// One line read on its own: an object with finite numbers under "t", "x" and "y" (integers
// count); "down" and "up" count when they hold text. Anything else gives none.
std::optional<CursorSample> read_cursor_line(std::string_view line);

// Hands out, in file order, the samples that are usable: inside the picture, t at least 0 and not
// before the last usable sample. Damaged or foreign lines are skipped. Fails like
// filesystem::for_each_line when the file cannot be read as a whole.
AppStatus read_cursor_track(const std::filesystem::path& path, const std::function<void(const CursorSample&)>& sample);

}  // namespace kovane::motion
