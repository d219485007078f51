#pragma once

// The cursor track: one JSON line per picture handed to the movie while the pointer is inside the
// captured area, "cursor.jsonl" beside the recording. The renderer draws a cursor from it and the
// zoom planner reads it, so the line format here is exact: keys "t", "x", "y", "c", then "s",
// "down" and "up" when present, no spaces, numbers through formatTrackNumber.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "bridge/NativeError.h"

namespace kovane::native::capture {

struct CursorSample {
  double t = 0;  // seconds on the recording's timeline from its first picture
  double x = 0;  // 0 left ... 1 right of the captured area
  double y = 0;  // 0 top ... 1 bottom
  std::string cursor = "arrow";
  std::optional<std::string> down;  // "left", "right" or "other"
  std::optional<std::string> up;
  std::optional<double> size;  // cursor height / captured area height

  // The line without its line feed.
  std::string jsonLine() const;
  // The reader of the export side: none for a line that is not a JSON object with numeric
  // "t", "x" and "y"; "c" defaults to "arrow"; other keys are ignored and ranges not checked.
  static std::optional<CursorSample> fromLine(std::string_view line);

  friend bool operator==(const CursorSample&, const CursorSample&) = default;
};

// Writes one recording's cursor track, collecting lines and writing them 16 KiB at a time, or once
// the oldest has waited a second, so a killed recording loses no more of its track than of its
// movie. Any thread; the writer holds its own lock around append and close.
class CursorTrackWriter {
 public:
  // Creates the file (0600). The file must not exist yet: a track is only ever written by the
  // recording that made it. ExportFailed "Could not create the cursor track file" otherwise.
  static NativeResult<std::unique_ptr<CursorTrackWriter>> create(const std::filesystem::path& url);
  ~CursorTrackWriter();
  CursorTrackWriter(const CursorTrackWriter&) = delete;
  CursorTrackWriter& operator=(const CursorTrackWriter&) = delete;

  // Adds whole lines; a write error is logged ("cursor track write failed: ...") and that block
  // is dropped.
  void append(std::string_view lines);
  // Writes what is left and closes the file.
  void close();

  static constexpr std::size_t kFlushThreshold = 16384;
  static constexpr std::chrono::seconds kLongestWait{1};

 private:
  explicit CursorTrackWriter(int fd);
  void flushLocked();

  std::mutex lock_;
  int fd_;
  std::string buffer_;
  std::chrono::steady_clock::time_point oldest_;  // when the first line in buffer_ came
};

// The pointer within the captured area, both in bottom-left-origin points: (x, y) from the top-left
// corner as fractions, edges included; none when the area is empty or the pointer outside it.
std::optional<std::pair<double, double>> normalizedCursorPosition(std::pair<double, double> point, double areaX,
                                                                  double areaY, double areaWidth, double areaHeight);

// The name written for buttons that went down or up: left before right before other.
std::optional<std::string> buttonName(std::uint32_t buttons);

// The track's shape name for a cursor's name in the X cursor theme ("xterm", "hand2",
// "col-resize", ...); "arrow" for anything else.
std::string shapeNameForCursor(std::string_view themeName);

}  // namespace kovane::native::capture
