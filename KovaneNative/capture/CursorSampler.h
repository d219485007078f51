#pragma once

// The cursor track of a recording, written on the session's thread: one line for every picture
// handed to the movie (taken or sent again), at that picture's time, telling where the pointer is,
// the shape it shows and which buttons went down or came up since the last line (a press and
// release that both fall between two lines leave no trace). Lines are written while the pointer is
// inside the captured area only, and their times count from the movie's first picture.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "capture/HostClock.h"
#include "capture/ScreenCaptureService.h"
#include "capture/Sources.h"

namespace kovane::native::capture {

class CursorTrackWriter;

class CursorSampler {
 public:
  CursorSampler(std::unique_ptr<CursorTrackWriter> writer, std::filesystem::path path,
                std::unique_ptr<PointerProbe> probe, GlobalSpace space);
  ~CursorSampler();
  CursorSampler(const CursorSampler&) = delete;
  CursorSampler& operator=(const CursorSampler&) = delete;

  // The line of a picture handed to the movie at recording time `t`: the pointer and its buttons
  // now. `origin` is the recording time of the movie's first picture and `area` where the capture
  // is on the screen.
  void sample(HostTime t, HostTime origin, const PixelArea& area);
  // Writes what is left; removes the file when asked (a recording that never started).
  void close(bool removeFile);

 private:
  struct Place {
    double x = 0;
    double y = 0;
    double areaHeight = 0;
  };
  std::optional<Place> place(const PointerReading& reading, const PixelArea& area) const;
  void write(double t, const Place& at, std::uint32_t down, std::uint32_t up);
  void refreshShape(HostTime now);

  std::unique_ptr<CursorTrackWriter> writer_;
  std::filesystem::path path_;
  std::unique_ptr<PointerProbe> probe_;
  GlobalSpace space_;
  std::uint32_t buttons_ = 0;  // down at the last line written; none at the start
  double lastT_ = 0;           // the track's times never go back
  std::string shape_ = "arrow";
  double shapeHeight_ = 0;
  HostTime shapeRead_ = 0;
};

}  // namespace kovane::native::capture
