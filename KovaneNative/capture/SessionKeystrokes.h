#pragma once

// The keys of a recording: the keystroke monitor and, when the recording asks for one, the
// keystroke track. A key press comes on the monitor's thread, takes its place on the recording's
// time there (a key pressed inside a pause is dropped) and is written on the session's thread,
// where the movie's time zero is known. Without a track the monitor's labels are drawn into the
// pictures by the effects instead.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "capture/CaptureConfiguration.h"
#include "capture/HostClock.h"
#include "capture/KeystrokeMonitor.h"

namespace kovane::native {
class KeystrokeTrackWriter;
}

namespace kovane::native::capture {

class SessionExecutor;
class SessionTiming;

class SessionKeystrokes {
 public:
  // `origin` answers on the session's thread with the recording time of the movie's first picture.
  SessionKeystrokes(const CaptureConfiguration& config, KeySourceFactory keys, SessionExecutor& executor,
                    const SessionTiming& timing, std::function<std::optional<HostTime>()> origin);
  ~SessionKeystrokes();
  SessionKeystrokes(const SessionKeystrokes&) = delete;
  SessionKeystrokes& operator=(const SessionKeystrokes&) = delete;

  // The monitor, and the track when one is asked for; neither when the desktop gives no keys
  // ("Keystroke display skipped: the X server offers no XInput key events").
  void start();
  // The monitor whose labels are drawn into the pictures; none when the keys go to a track.
  std::shared_ptr<KeystrokeMonitor> labelsToDraw() const;
  bool started() const { return monitor_ != nullptr; }
  // The monitor's thread ends; no key arrives after this.
  void stop();
  // Closes the track; removes it when asked and when this recording made it.
  void close(bool removeFile);

 private:
  void handle(std::int64_t id, const std::string& label, double hostSeconds);

  const CaptureConfiguration& config_;
  KeySourceFactory keys_;
  SessionExecutor& executor_;
  const SessionTiming& timing_;
  std::function<std::optional<HostTime>()> origin_;
  std::shared_ptr<KeystrokeMonitor> monitor_;
  std::unique_ptr<KeystrokeTrackWriter> track_;
};

}  // namespace kovane::native::capture
