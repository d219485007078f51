#pragma once

// The cursor track of a recording, written on the session's thread. At the recording's frame rate
// it samples where the pointer is and the shape it shows, whatever the screen does (a still screen
// sends no pictures, yet the editor draws the cursor from this track); every press and release of
// a mouse button gets a line of its own at the moment it happened, so a click quicker than a frame
// time is kept. Lines are written while the pointer is inside the captured area only, and their
// times count from the movie's first picture.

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
class SessionTiming;

class CursorSampler {
 public:
  CursorSampler(std::unique_ptr<CursorTrackWriter> writer, std::filesystem::path path,
                std::unique_ptr<PointerProbe> probe, const SessionTiming& timing, GlobalSpace space);
  ~CursorSampler();
  CursorSampler(const CursorSampler&) = delete;
  CursorSampler& operator=(const CursorSampler&) = delete;

  // The buttons since the last sample, then the pointer now. `origin` is the recording time of
  // the movie's first picture (none before it) and `area` where the capture is on the screen.
  void sample(HostTime now, std::optional<HostTime> origin, const std::optional<PixelArea>& area);
  // The line of the movie's first picture, at its recording time (the track's time zero).
  void sampleAt(HostTime recordingTime, HostTime origin, const PixelArea& area);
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
  const SessionTiming& timing_;
  GlobalSpace space_;
  std::uint32_t buttons_ = 0;  // down at the last line written
  double lastT_ = 0;           // the track's times never go back
  std::string shape_ = "arrow";
  double shapeHeight_ = 0;
  HostTime shapeRead_ = 0;
};

}  // namespace kovane::native::capture
