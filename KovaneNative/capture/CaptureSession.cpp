#include "capture/CaptureSession.h"

#include <pthread.h>

#include <asio/executor_work_guard.hpp>
#include <asio/io_context.hpp>
#include <asio/steady_timer.hpp>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <thread>

#include "EventEmitter.h"
#include "Log.h"
#include "MicrophoneMonitor.h"
#include "PathChecks.h"
#include "capture/BgraBuffer.h"
#include "capture/CursorTrack.h"
#include "capture/EffectsCompositor.h"
#include "capture/MicrophoneEngine.h"
#include "capture/Ticker.h"
#include "capture/VideoEncoder.h"
#include "platform/ffmpeg/MovieFrame.h"
#include "platform/pulse/PulseRecorder.h"
#include "platform/x11/CursorShapes.h"
#include "platform/x11/ScreenSource.h"
#include "render/KeystrokeTrackWriter.h"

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
  p.pointer = desktopPointerReadings();
  p.keySource = desktopKeySource();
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
    : config_(std::move(configuration)),
      platform_(std::move(platform)),
      repeatClock_(static_cast<HostTime>(kNanosPerSecond / std::max<double>(config_.fps, 1))) {
  microphoneActive_ = config_.microphone;
  systemAudioActive_ = config_.systemAudio;
}

CaptureSession::~CaptureSession() {
  stopMetricsTimer();
  if (repeater_) repeater_->stop();
  stopKeystrokes();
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
  if (auto ok = startMicrophone(config_.microphoneId, config_.voiceProcessing); !ok) return ok;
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
  startEffects();
  startMetricsTimer();
  return {};
}

NativeStatus CaptureSession::startMicrophone(const std::optional<std::string>& microphoneId, bool voiceProcessing) {
  if (!microphoneEngine_) return {};
  {
    // The settings screen's meter lets go of the microphone first.
    auto& monitor = MicrophoneMonitor::shared();
    std::lock_guard guard(monitor.lock);
    monitor.stop();
  }
  microphoneEngine_->setLossHandler([this](const std::string& message) { microphoneLost(message); });
  return microphoneEngine_->start(microphoneId, voiceProcessing,
                                  [this](const AudioBlock& block) { handleAudioSample(block, true); });
}

void CaptureSession::startEffects() {
  if (!config_.effects) return;
  const auto& settings = *config_.effects;
  if (settings.keystrokes) startKeystrokes();
  const bool visual = settings.cursorHighlight || settings.clickEffects || settings.magnifier;
  const bool keysToTrack = keystrokeTrack_ != nullptr;
  // Key labels are drawn into the pictures only when they have no track to go to.
  if (!visual && (keysToTrack || !settings.keystrokes)) return;
  if (auto made = makeCompositor(settings, keysToTrack ? nullptr : keystrokeMonitor_); !made) {
    Log::capture().error("Recording effects unavailable: {}", made.error().message);
  }
}

void CaptureSession::startKeystrokes() {
  auto monitor = std::make_shared<KeystrokeMonitor>(config_.effects->keystrokesAllKeys,
                                                    platform_.keySource ? platform_.keySource : desktopKeySource());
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
      keystrokeTrack_ = std::move(*writer);
      monitor->setOnEvent(
          [this](std::int64_t id, const std::string& label, double at) { handleKeystroke(id, label, at); });
    }
  }
  if (!monitor->start()) {
    Log::capture().info("Keystroke display skipped: Input Monitoring not granted");
    closeKeystrokeTrack(true);
    return;
  }
  keystrokeMonitor_ = std::move(monitor);
}

void CaptureSession::stopKeystrokes() {
  // The compositor may still hold the monitor for its labels; only its listener ends here.
  if (keystrokeMonitor_) keystrokeMonitor_->stop();
}

void CaptureSession::closeKeystrokeTrack(bool removeFile) {
  if (!keystrokeTrack_) return;
  const bool created = keystrokeTrack_->createdFile();
  keystrokeTrack_->close();
  keystrokeTrack_.reset();
  if (removeFile && created) {
    std::error_code ec;
    std::filesystem::remove(*config_.keystrokeTrackURL, ec);
  }
}

NativeStatus CaptureSession::makeCompositor(const RecordingEffectsSettings& settings,
                                            std::shared_ptr<KeystrokeMonitor> labels) {
  EffectsCompositor::Inputs inputs;
  // Called by render() only, which runs under `videoLock_`.
  inputs.captureFrame = [this]() -> std::optional<Rect> {
    if (!captureArea_ || captureArea_->width <= 0 || captureArea_->height <= 0) return std::nullopt;
    return Rect{double(captureArea_->x), double(captureArea_->y), double(captureArea_->width),
                double(captureArea_->height)};
  };
  inputs.pointer = pointerStates(platform_.pointer);

  inputs.keystrokes = std::move(labels);
  inputs.labels = keyLabelPlates();
  auto made = EffectsCompositor::make(static_cast<int>(config_.width), static_cast<int>(config_.height), settings,
                                      std::move(inputs));
  if (!made) return std::unexpected(made.error());
  {
    std::lock_guard guard(overlayLock_);
    effects_ = std::move(*made);
  }
  startFrameRepeater();
  return {};
}

std::shared_ptr<EffectsCompositor> CaptureSession::effects() const {
  std::lock_guard guard(overlayLock_);
  return effects_;
}

void CaptureSession::startFrameRepeater() {
  if (repeater_) return;
  repeater_ = std::make_unique<Ticker>("kovane-repeat", std::chrono::nanoseconds(repeatClock_.interval()),
                                       [this] { repeatLastFrame(); });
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
  std::lock_guard video(videoLock_);
  captureArea_ = sample.area;
  const auto compositor = effects();
  if (!compositor) return deliverPicture(sample, *t, hostNow());
  keepLastScreen(sample);
  // A repeat already stands at this time.
  if (!repeatClock_.isNew(*t)) return encoder_->countDrops(1);
  const HostTime now = hostNow();
  // Effects are drawn into a copy, so the captured picture stays clean for the repeats.
  const auto composed = compositor->render({sample.bgra, sample.width, sample.height, sample.stride}, seconds(now));
  if (!composed) return encoder_->countDrops(1);
  ScreenSample picture = sample;
  picture.bgra = composed->pixels.data();
  picture.hold = composed;  // the compositor's buffer stays out of its pool until converted
  picture.width = composed->width;
  picture.height = composed->height;
  picture.stride = composed->stride;
  deliverPicture(picture, *t, now);
}

void CaptureSession::deliverPicture(const ScreenSample& picture, HostTime t, HostTime now) {
  // The picture is final here. The encoder converts it on a thread of its own, holding the
  // pixels until then.
  ffmpeg::FramePtr frame;
  if (encoder_->readyForMoreMediaData()) {
    frame = ffmpeg::bgraFrame({picture.bgra, picture.stride, picture.width, picture.height}, picture.hold);
  }
  encoder_->append(std::move(frame), t);
  recordCursorSample(t, picture);
  repeatClock_.reached(t, now);
}

void CaptureSession::keepLastScreen(const ScreenSample& sample) {
  if (!lastScreen_ || lastScreen_->width != sample.width || lastScreen_->height != sample.height) {
    auto pool = BgraBufferPool::make(sample.width, sample.height, 1, 1, "the repeated picture");
    lastScreen_ = pool ? (*pool)->acquire() : nullptr;
    if (!lastScreen_) return;
  }
  const auto rowBytes = static_cast<std::size_t>(sample.width) * 4;
  for (int y = 0; y < sample.height; ++y) {
    std::memcpy(lastScreen_->pixels.data() + static_cast<std::size_t>(y) * lastScreen_->stride,
                sample.bgra + static_cast<std::size_t>(y) * sample.stride, rowBytes);
  }
  lastSample_ = sample;
  lastSample_.bgra = nullptr;
  lastSample_.hold.reset();  // the grab's memory goes back to the source
}

void CaptureSession::repeatLastFrame() {
  std::lock_guard video(videoLock_);
  if (!lastScreen_ || !repeatClock_.last()) return;
  const auto compositor = effects();
  if (!compositor) return;
  const HostTime now = hostNow();
  if (!repeatClock_.repeatDue(now)) return;
  HostTime k = 0;
  {
    std::lock_guard guard(timingLock_);
    if (finalizing_ || timeline_.paused()) return;
    const auto offset = timeline_.offset(now);
    if (!offset) return;
    k = now - *offset;
  }
  if (!repeatClock_.isNew(k)) return;
  const auto composed = compositor->render(lastScreen_->view(), seconds(now));
  if (!composed) return;
  ScreenSample picture = lastSample_;
  picture.bgra = composed->pixels.data();
  picture.hold = composed;
  picture.width = composed->width;
  picture.height = composed->height;
  picture.stride = composed->stride;
  picture.time = now;
  picture.missedTicks = 0;
  picture.pointer = platform_.pointer ? platform_.pointer() : std::nullopt;
  deliverPicture(picture, k, now);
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

void CaptureSession::handleKeystroke(std::int64_t id, const std::string& label, double hostSeconds) {
  if (!keystrokeTrack_ || !std::isfinite(hostSeconds)) return;
  const auto t = toRecordingTime(fromSeconds(hostSeconds));
  if (!t) return;
  std::optional<HostTime> origin;
  {
    std::lock_guard guard(originLock_);
    origin = keystrokeOrigin_;
  }
  if (!origin) return;  // before the first picture
  const double s = seconds(*t - *origin);
  if (!(s >= 0)) return;
  std::lock_guard guard(keystrokeTrack_->lock());
  keystrokeTrack_->write(KeystrokeTrackWriter::line(id, label, s) + "\n");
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

NativeStatus CaptureSession::setMicrophoneMuted(bool muted) {
  std::lock_guard guard(timingLock_);
  if (!microphoneActive_) return fail(ErrorCode::invalidState, "This recording was started without the microphone");
  microphoneMuted_ = muted;
  return {};
}

NativeStatus CaptureSession::enableMicrophone(const std::optional<std::string>& microphoneId, bool voiceProcessing) {
  {
    std::lock_guard guard(timingLock_);
    if (microphoneActive_) {
      microphoneMuted_ = false;
      return {};
    }
  }
  if (!microphoneEngine_) microphoneEngine_ = std::make_unique<MicrophoneEngine>();
  if (auto started = startMicrophone(microphoneId, voiceProcessing); !started) {
    microphoneEngine_.reset();
    return started;
  }
  {
    std::lock_guard guard(timingLock_);
    microphoneActive_ = true;
    microphoneMuted_ = false;
  }
  Log::capture().info("Microphone switched on mid-recording");
  return {};
}

NativeStatus CaptureSession::setSystemAudio(bool enabled) {
  if (!config_.isScreenSource()) {
    return fail(ErrorCode::invalidRequest, "Camera Only recordings can't capture system audio");
  }
  {
    std::lock_guard guard(timingLock_);
    if (!enabled || systemAudioActive_) {
      systemAudioMuted_ = !enabled;
      return {};
    }
  }
  if (!video_) return fail(ErrorCode::invalidState, "The capture stream isn't running");
  auto source = platform_.systemAudioSource ? platform_.systemAudioSource() : nullptr;
  NativeStatus started = fail(ErrorCode::audioInitializationFailed, "no system sound source");
  if (source) {
    started = source->start([this](const AudioBlock& block) { handleAudioSample(block, false); },
                            [this](const SourceStop& stop) { sourceStopped(stop); });
  }
  if (!started) {
    if (source) source->stop();
    return fail(ErrorCode::systemAudioUnavailable,
                "System audio couldn't be switched on during this recording: " + started.error().message);
  }
  systemAudio_ = std::move(source);
  {
    std::lock_guard guard(timingLock_);
    systemAudioActive_ = true;
    systemAudioMuted_ = false;
  }
  Log::capture().info("System audio switched on mid-recording");
  return {};
}

NativeStatus CaptureSession::setDrawing(bool active) {
  if (!config_.isScreenSource()) {
    return fail(ErrorCode::invalidRequest, "Drawing isn't available in Camera Only or device recordings");
  }
  if (!active || effects()) return {};
  RecordingEffectsSettings none;
  none.magnifierZoom = 2;
  return makeCompositor(none, nullptr);
}

std::optional<std::uint32_t> CaptureSession::captureDisplayId() const {
  if (!target_) return std::nullopt;
  return target_->displayId;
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
  if (repeater_) repeater_->stop();
  stopKeystrokes();
  if (systemAudio_) systemAudio_->stop();
  if (microphoneEngine_) microphoneEngine_->stop();
  closeCursorTrack(false);
  closeKeystrokeTrack(false);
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
