#include "capture/CaptureSession.h"

#include <pthread.h>

#include <asio/executor_work_guard.hpp>
#include <asio/io_context.hpp>
#include <asio/steady_timer.hpp>
#include <cmath>
#include <filesystem>
#include <thread>

#include "EventEmitter.h"
#include "Log.h"
#include "MicrophoneMonitor.h"
#include "PathChecks.h"
#include "capture/CursorTrack.h"
#include "capture/MicrophoneEngine.h"
#include "capture/VideoEncoder.h"
#include "platform/ffmpeg/MovieFrame.h"
#include "platform/pulse/PulseRecorder.h"
#include "platform/x11/CursorShapes.h"
#include "platform/x11/ScreenSource.h"

namespace kovane::native::capture {

struct CaptureSession::Metrics {
  asio::io_context io;
  asio::executor_work_guard<asio::io_context::executor_type> work{io.get_executor()};
  asio::steady_timer timer{io};
  std::jthread thread;
  HostTime lastHost = 0;  // host time of the previous tick
  std::uint64_t lastFrames = 0;

  ~Metrics() {
    work.reset();
    io.stop();
    if (thread.joinable()) thread.join();
  }
};

CaptureSession::Platform CaptureSession::realPlatform() {
  Platform p;
  p.videoSource = [](const CaptureConfiguration& config, const ResolvedCaptureTarget& target) {
    x11::ScreenSourceSettings settings;
    settings.kind = config.source.type == CaptureSource::Type::window ? x11::ScreenSourceSettings::Kind::window
                                                                      : x11::ScreenSourceSettings::Kind::area;
    settings.area = target.pixels;
    settings.window = config.source.windowId;
    settings.displayId = target.displayId;
    settings.hideDocks = target.hideDocks;
    settings.showCursor = config.showCursor;
    settings.fps = static_cast<int>(config.fps);
    return x11::makeScreenSource(settings);
  };
  p.systemAudioSource = [] {
    return pulse::makeRecorder({pulse::kDefaultMonitor, false, "kovane capture system audio"});
  };
  p.cursorShapes = [] { return x11::makeCursorShapeMonitor(); };
  p.resolveTarget = [](const CaptureSource& source, bool excludeMenuBar) {
    return ScreenCaptureService::resolveTarget(source, excludeMenuBar);
  };
  p.globalSpace = [] { return GlobalSpace::current(); };
  return p;
}

NativeResult<std::shared_ptr<CaptureSession>> CaptureSession::make(CaptureConfiguration configuration,
                                                                   Platform platform) {
  if (!configuration.isScreenSource() || configuration.camera) {
    // Camera Only, device and webcam recordings need the camera engine.
    return fail(ErrorCode::notSupported, "The camera is not available in this build yet.");
  }
  VideoEncoder::Settings settings;
  settings.url = configuration.outputURL;
  settings.container = configuration.container;
  settings.codec = configuration.codec;
  settings.width = configuration.width;
  settings.height = configuration.height;
  settings.fps = configuration.fps;
  settings.bitrate = configuration.bitrate;
  settings.keyframeIntervalSeconds = configuration.keyframeIntervalSeconds;
  settings.systemAudioInput = true;  // every screen recording has both tracks, even silent ones
  settings.microphoneInput = true;
  auto encoder = VideoEncoder::create(settings);
  if (!encoder) return std::unexpected(encoder.error());
  std::shared_ptr<CaptureSession> session(new CaptureSession(std::move(configuration), std::move(platform)));
  session->encoder_ = std::move(*encoder);
  if (session->config_.microphone) session->microphoneEngine_ = std::make_unique<MicrophoneEngine>();
  return session;
}

CaptureSession::CaptureSession(CaptureConfiguration configuration, Platform platform)
    : config_(std::move(configuration)), platform_(std::move(platform)) {
  microphoneActive_ = config_.microphone;
  systemAudioActive_ = config_.systemAudio;
}

CaptureSession::~CaptureSession() {
  stopMetricsTimer();
  if (video_) video_->stop();
  if (systemAudio_) systemAudio_->stop();
  if (microphoneEngine_) microphoneEngine_->stop();
  if (cursorShapes_) cursorShapes_->stop();
}

void CaptureSession::setInterruptionReporter(InterruptionReporter reporter) {
  std::lock_guard guard(timingLock_);
  reporter_ = std::move(reporter);
}

NativeStatus CaptureSession::start() {
  auto target = platform_.resolveTarget(config_.source, config_.hideMenuBar);
  if (!target) return std::unexpected(target.error());
  target_ = *target;
  auto space = platform_.globalSpace();
  if (!space) return std::unexpected(space.error());
  space_ = *space;
  video_ = platform_.videoSource(config_, *target_);
  if (config_.systemAudio) systemAudio_ = platform_.systemAudioSource();

  encoder_->setOnFailure([this](ErrorCode code, const std::string& message) { report(code, message); });
  if (auto ok = startMicrophone(); !ok) return ok;
  if (auto ok = encoder_->start(); !ok) {
    if (microphoneEngine_) microphoneEngine_->stop();
    return ok;
  }
  startCursorTrack();

  // The stream: system sound first, so the screen's first picture finds it running.
  auto undo = [&](const NativeError& error) -> NativeStatus {
    if (systemAudio_) systemAudio_->stop();
    if (microphoneEngine_) microphoneEngine_->stop();
    if (cursorShapes_) cursorShapes_->stop();
    closeCursorTrack(true);
    encoder_->cancel();
    return std::unexpected(error);
  };
  if (systemAudio_) {
    auto started = systemAudio_->start([this](const AudioBlock& block) { handleAudioSample(block, false); },
                                       [this](const SourceStop& stop) { sourceStopped(stop); });
    if (!started) {
      return undo(NativeError(ErrorCode::audioInitializationFailed,
                              "System audio cannot be recorded: " + started.error().message));
    }
  }
  auto started = video_->start([this](ScreenSample& sample) { handleScreenSample(sample); },
                               [this](const SourceStop& stop) { sourceStopped(stop); });
  if (!started) return undo(started.error());
  noteSkippedFeatures();
  startMetricsTimer();
  return {};
}

NativeStatus CaptureSession::startMicrophone() {
  if (!microphoneEngine_) return {};
  {
    // The settings screen's meter lets go of the microphone first.
    auto& monitor = MicrophoneMonitor::shared();
    std::lock_guard guard(monitor.lock);
    monitor.stop();
  }
  microphoneEngine_->setLossHandler([this](const std::string& message) { microphoneLost(message); });
  return microphoneEngine_->start(config_.microphoneId, config_.voiceProcessing,
                                  [this](const AudioBlock& block) { handleAudioSample(block, true); });
}

void CaptureSession::noteSkippedFeatures() {
  // Recording effects and keystroke labels come with their own engine; until then the recording
  // goes on without them, as with any optional side feature that cannot start.
  if (!config_.effects) return;
  const auto& e = *config_.effects;
  if (e.keystrokes && config_.keystrokeTrackURL) {
    Log::capture().error("keystroke track unavailable, drawing them instead: {}",
                         "keystroke capture is not available in this build yet");
  }
  if (e.cursorHighlight || e.clickEffects || e.magnifier || e.keystrokes) {
    Log::capture().error("Recording effects unavailable: {}", "recording effects are not available in this build yet");
  }
}

void CaptureSession::startCursorTrack() {
  if (!config_.cursorTrackURL) return;
  auto writer = CursorTrackWriter::create(*config_.cursorTrackURL);
  if (!writer) {
    Log::capture().error("cursor track unavailable: {}", writer.error().message);
    return;
  }
  cursorTrack_ = std::move(*writer);
  cursorTrackCreated_ = true;
  cursorButtons_ = 0;
  cursorShapes_ = platform_.cursorShapes();
  if (cursorShapes_) cursorShapes_->start();
}

void CaptureSession::closeCursorTrack(bool removeFile) {
  if (cursorShapes_) cursorShapes_->stop();
  if (!cursorTrack_) return;
  cursorTrack_->close();
  cursorTrack_.reset();
  if (removeFile && cursorTrackCreated_) {
    std::error_code ec;
    std::filesystem::remove(*config_.cursorTrackURL, ec);
  }
}

std::optional<HostTime> CaptureSession::toRecordingTime(HostTime time) const {
  std::lock_guard guard(timingLock_);
  if (finalizing_) return std::nullopt;
  const auto offset = timeline_.offset(time);
  if (!offset) return std::nullopt;
  return time - *offset;
}

void CaptureSession::handleScreenSample(ScreenSample& sample) {
  if (sample.missedTicks > 0) encoder_->countDrops(sample.missedTicks);
  const auto t = toRecordingTime(sample.time);
  if (!t) return;
  {
    std::lock_guard guard(originLock_);
    if (!keystrokeOrigin_) keystrokeOrigin_ = *t;
  }
  // The picture is final here: whatever is to be drawn into it is drawn before it is handed on.
  // The encoder converts it on a thread of its own, holding the source's pixels until then.
  ffmpeg::FramePtr frame;
  if (encoder_->readyForMoreMediaData()) {
    frame = ffmpeg::bgraFrame({sample.bgra, sample.stride, sample.width, sample.height}, sample.hold);
  }
  encoder_->append(std::move(frame), *t);
  recordCursorSample(*t, sample);
}

void CaptureSession::recordCursorSample(HostTime t, const ScreenSample& sample) {
  if (!cursorTrack_ || !space_ || !sample.pointer) return;
  const x11::PixelRect area{sample.area.x, sample.area.y, sample.area.width, sample.area.height};
  if (area.empty()) return;
  const Rect rect = space_->bottomLeft(area);
  HostTime origin = t;
  {
    std::lock_guard guard(originLock_);
    if (keystrokeOrigin_) origin = *keystrokeOrigin_;
  }
  const double s = seconds(t - origin);
  if (!(s >= 0)) return;
  const auto position = normalizedCursorPosition(space_->bottomLeftPoint(sample.pointer->x, sample.pointer->y), rect.x,
                                                 rect.y, rect.width, rect.height);
  if (!position) return;
  const std::uint32_t buttons = sample.pointer->buttons;
  CursorSample line;
  line.t = s;
  line.x = position->first;
  line.y = position->second;
  line.down = buttonName(buttons & ~cursorButtons_);
  line.up = buttonName(cursorButtons_ & ~buttons);
  cursorButtons_ = buttons;
  if (cursorShapes_) {
    auto [shape, heightPixels] = cursorShapes_->current();
    line.cursor = std::move(shape);
    if (heightPixels > 0) line.size = heightPixels / area.height;
  }
  cursorTrack_->append(line.jsonLine() + "\n");
}

void CaptureSession::handleAudioSample(const AudioBlock& block, bool microphone) {
  {
    std::lock_guard guard(timingLock_);
    if (microphone ? microphoneMuted_ : systemAudioMuted_) return;
  }
  // Measured before every other check: the levels move while paused too.
  (microphone ? microphoneMeter_ : systemMeter_)
      .accumulate({block.samples, static_cast<std::size_t>(block.frames) * 2});
  const auto t = toRecordingTime(block.time);
  if (!t) return;
  encoder_->appendAudio(block.samples, block.frames, *t, microphone ? AudioKind::microphone : AudioKind::systemAudio);
}

bool CaptureSession::pause() {
  std::lock_guard guard(timingLock_);
  return timeline_.pause(hostNow());
}

bool CaptureSession::resume() {
  std::lock_guard guard(timingLock_);
  return timeline_.resume(hostNow());
}

bool CaptureSession::paused() const {
  std::lock_guard guard(timingLock_);
  return timeline_.paused();
}

double CaptureSession::elapsedSeconds() const {
  const auto start = encoder_->sessionStart();
  if (!start) return 0;
  HostTime now;
  {
    std::lock_guard guard(timingLock_);
    now = timeline_.recordingTime(hostNow());
  }
  const double elapsed = seconds(now - *start);
  return std::isfinite(elapsed) && elapsed > 0 ? elapsed : 0;
}

void CaptureSession::startMetricsTimer() {
  metrics_ = std::make_unique<Metrics>();
  metrics_->lastHost = hostNow();
  metrics_->lastFrames = 0;
  auto* m = metrics_.get();
  // Once a second after the start, on the metrics thread; each tick is scheduled from the last
  // one's deadline so the beat does not drift.
  struct Ticker {
    CaptureSession* session;
    Metrics* metrics;
    void operator()(const std::error_code& error) const {
      if (error) return;
      session->metricsTick();
      metrics->timer.expires_at(metrics->timer.expiry() + std::chrono::seconds(1));
      metrics->timer.async_wait(*this);
    }
  };
  m->timer.expires_after(std::chrono::seconds(1));
  m->timer.async_wait(Ticker{this, m});
  m->thread = std::jthread([m] {
    pthread_setname_np(pthread_self(), "kovane-metrics");
    m->io.run();
  });
}

void CaptureSession::stopMetricsTimer() {
  metrics_.reset();
}

void CaptureSession::metricsTick() {
  const HostTime now = hostNow();
  const auto counters = encoder_->counters();
  const std::uint64_t fresh =
      counters.framesWritten >= metrics_->lastFrames ? counters.framesWritten - metrics_->lastFrames : 0;
  const double dt = seconds(now - metrics_->lastHost);
  metrics_->lastHost = now;
  metrics_->lastFrames = counters.framesWritten;
  CaptureMetricsEvent event;
  event.sessionId = config_.sessionId;
  event.elapsedSeconds = elapsedSeconds();
  event.framesWritten = counters.framesWritten;
  event.framesDropped = counters.framesDropped;
  event.fps = framesPerSecond(fresh, dt);
  event.bytesWritten = fileSize(config_.outputURL);
  bool microphone = false;
  bool system = false;
  {
    std::lock_guard guard(timingLock_);
    microphone = microphoneActive_;
    system = systemAudioActive_;
  }
  if (microphone) event.microphoneLevelDb = microphoneMeter_.takeLevel();
  if (system) event.systemAudioLevelDb = systemMeter_.takeLevel();
  EventEmitter::shared().emit(event);
}

void CaptureSession::report(ErrorCode code, const std::string& message) {
  InterruptionReporter reporter;
  {
    std::lock_guard guard(timingLock_);
    reporter = reporter_;
  }
  if (reporter) reporter(code, message);
}

void CaptureSession::sourceStopped(const SourceStop& stop) {
  {
    std::lock_guard guard(timingLock_);
    if (finalizing_ || interruptionReported_) return;
    interruptionReported_ = true;
  }
  const bool window = config_.source.type == CaptureSource::Type::window;
  const std::string& d = stop.description;
  switch (stop.kind) {
    case SourceStop::Kind::accessRevoked:
      return report(ErrorCode::screenPermissionDenied, "Screen recording permission was revoked: " + d);
    case SourceStop::Kind::displayGone:
    case SourceStop::Kind::windowGone:
      if (window) return report(ErrorCode::windowUnavailable, "The captured window is no longer available: " + d);
      return report(ErrorCode::displayUnavailable, "The captured display is no longer available: " + d);
    case SourceStop::Kind::other: return report(ErrorCode::recordingFailed, "The capture stream stopped: " + d);
  }
}

void CaptureSession::microphoneLost(const std::string& message) {
  {
    std::lock_guard guard(timingLock_);
    if (finalizing_ || interruptionReported_) return;
    interruptionReported_ = true;
  }
  report(ErrorCode::audioInitializationFailed, message);
}

NativeResult<StopCaptureResult> CaptureSession::finish() {
  const HostTime end = hostNow();
  stopMetricsTimer();
  // Each source is stopped (its thread joined) before the movie ends, so nothing arrives late.
  if (video_) video_->stop();
  if (systemAudio_) systemAudio_->stop();
  if (microphoneEngine_) microphoneEngine_->stop();
  closeCursorTrack(false);
  HostTime endTime;
  {
    std::lock_guard guard(timingLock_);
    finalizing_ = true;
    endTime = timeline_.recordingTime(end);
  }
  auto duration = encoder_->finish(endTime);
  if (!duration)
    return std::unexpected(
        NativeError::from(duration.error(), ErrorCode::recordingFailed, "Finishing the recording failed"));
  const auto counters = encoder_->counters();
  StopCaptureResult result;
  result.outputPath = config_.outputURL.string();
  result.durationSeconds = *duration;
  result.width = config_.width;
  result.height = config_.height;
  result.fps = config_.fps;
  result.codec = config_.codec;
  result.fileSize = fileSize(config_.outputURL);
  result.hasSystemAudio = encoder_->systemAudioAppended();
  result.hasMicrophone = encoder_->microphoneAppended();
  result.framesWritten = counters.framesWritten;
  result.framesDropped = counters.framesDropped;
  return result;
}

}  // namespace kovane::native::capture
