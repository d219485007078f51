/*
 * Times key presses against the movie and writes them to a track file, or leaves the monitor's
 * labels for drawing. start() tries the track first and falls back to drawing when the file cannot
 * be created. handle() fixes a key's recording time at once and posts the write to the session's
 * executor.
 */
#include "capture/SessionKeystrokes.h"

#include <cmath>
#include <filesystem>

#include "bridge/Log.h"
#include "capture/SessionExecutor.h"
#include "capture/SessionTiming.h"
#include "render/KeystrokeTrackWriter.h"

namespace kovane::native::capture {

SessionKeystrokes::SessionKeystrokes(const CaptureConfiguration& config, KeySourceFactory keys,
                                     SessionExecutor& executor, const SessionTiming& timing,
                                     std::function<std::optional<HostTime>()> origin)
    : config_(config),
      keys_(keys ? std::move(keys) : desktopKeySource()),
      executor_(executor),
      timing_(timing),
      origin_(std::move(origin)) {}

SessionKeystrokes::~SessionKeystrokes() {
  // The listener ends before the track closes, because its callback uses this object. The file
  // itself is kept.
  stop();
  close(false);
}

void SessionKeystrokes::start() {
  auto monitor = std::make_shared<KeystrokeMonitor>(config_.effects->keystrokesAllKeys, keys_);
  if (config_.keystrokeTrackURL) {
    auto writer = KeystrokeTrackWriter::open(*config_.keystrokeTrackURL);
    // The track is always a new file: one already at the path belongs to someone else.
    if (writer && !(*writer)->createdFile()) {
      (*writer)->close();
      writer = fail(ErrorCode::exportFailed, "Could not create the keystroke track file");
    }
    if (!writer) {
      Log::capture().error("keystroke track unavailable, drawing them instead: {}", writer.error().message);
    } else {
      // Set before the monitor starts, so the first key event already has a writer.
      track_ = std::move(*writer);
      monitor->setOnEvent([this](std::int64_t id, const std::string& label, double at) { handle(id, label, at); });
    }
  }
  if (!monitor->start()) {
    Log::capture().info("Keystroke display skipped: the X server offers no XInput key events");
    // Removes the track file just created, which would get no keys; monitor_ stays null, so
    // started() answers false.
    close(true);
    return;
  }
  monitor_ = std::move(monitor);
}

std::shared_ptr<KeystrokeMonitor> SessionKeystrokes::labelsToDraw() const {
  return track_ ? nullptr : monitor_;
}

void SessionKeystrokes::handle(std::int64_t id, const std::string& label, double hostSeconds) {
  if (!std::isfinite(hostSeconds)) return;
  const auto t = timing_.toRecordingTime(fromSeconds(hostSeconds));
  if (!t) return;
  executor_.post([this, id, label, t = *t] {
    const auto origin = origin_();
    // close() may also have released the track between the post and this run.
    if (!origin || !track_) return;  // before the first picture
    // With the first picture at 2.0 s, a key at 5.5 s is written as 3.5 s and one at 1.5 s is
    // dropped.
    const double s = seconds(t - *origin);
    if (!(s >= 0)) return;
    std::lock_guard guard(track_->lock());
    track_->write(KeystrokeTrackWriter::line(id, label, s) + "\n");
  });
}

void SessionKeystrokes::stop() {
  // The compositor may still hold the monitor for its labels; only its listener ends here.
  if (monitor_) monitor_->stop();
}

void SessionKeystrokes::close(bool removeFile) {
  if (!track_) return;
  // Read now, because reset() destroys the writer that knows it.
  const bool created = track_->createdFile();
  track_->close();
  track_.reset();
  if (removeFile && created) {
    std::error_code ec;
    std::filesystem::remove(*config_.keystrokeTrackURL, ec);
  }
}

}  // namespace kovane::native::capture
