#include "capture/CaptureSession.h"

#include <chrono>
#include <cmath>
#include <thread>
#include <vector>

#include "EffectsCompositor.h"
#include "bridge/Log.h"
#include "bridge/PathChecks.h"
#include "bridge/StopTrace.h"
#include "capture/CameraVideoSource.h"
#include "capture/CursorSampler.h"
#include "capture/CursorTrack.h"
#include "capture/MicrophoneEngine.h"
#include "capture/MicrophoneMonitor.h"
#include "capture/PicturePath.h"
#include "capture/ScreenDeviceDiscovery.h"
#include "capture/SessionCamera.h"
#include "capture/SessionExecutor.h"
#include "capture/SessionKeystrokes.h"
#include "capture/SessionMetrics.h"
#include "capture/SessionTiming.h"
#include "capture/SoundPath.h"
#include "capture/SoundStandby.h"
#include "capture/SourceStops.h"
#include "capture/VideoEncoder.h"
#include "platform/pulse/DeviceSound.h"
#include "platform/pulse/PulseRecorder.h"
#include "platform/x11/PointerProbe.h"
#include "platform/x11/ScreenSource.h"

namespace kovane::native::capture {
namespace {

// How long the first picture waits at most for the sounds to bring what is heard with it: a sound
// server hands a new stream its first block within a few tens of milliseconds; one that takes
// longer (a sink that had rendered far ahead, or an idle one) leaves the movie's start silent, not
// late.
constexpr HostTime kSoundStartWait = kNanosPerSecond / 5;
// How often the sound mixed so far goes to the encoder: often enough that little waits in the mix
// (what waits there is lost with a killed process), seldom enough to cost nothing.
constexpr auto kSoundHandOn = std::chrono::milliseconds(100);

}  // namespace

CaptureSession::Platform CaptureSession::realPlatform() {
  Platform p;
  p.videoSource = [](const CaptureConfiguration& config, const ResolvedCaptureTarget& target) {
    x11::ScreenSourceSettings settings;
    settings.kind = config.source.type == CaptureSource::Type::window ? x11::ScreenSourceSettings::Kind::window
                                                                      : x11::ScreenSourceSettings::Kind::area;
    settings.area = target.pixels;
    settings.window = config.source.windowId;
    settings.displayId = target.displayId;
    settings.wholeDisplay = config.source.type == CaptureSource::Type::display;
    settings.hideMenuBar = target.hideMenuBar;
    settings.scale = target.scale;
    settings.showCursor = config.showCursor;
    settings.fps = static_cast<int>(config.fps);
    return x11::makeScreenSource(settings);
  };
  // A stream opened ahead of the recording (its countdown) already flows: its sound is there from
  // the first picture.
  p.systemAudioSource = []() -> std::unique_ptr<AudioSource> {
    if (auto kept = SoundStandby::shared().take(pulse::kDefaultMonitor, false)) return kept;
    return pulse::makeRecorder({pulse::kDefaultMonitor, false, "kovane capture system audio"});
  };
  p.deviceSound = [](const std::string& deviceId) -> std::unique_ptr<AudioSource> {
    const auto node = screenDeviceNode(deviceId);
    const auto sources = node ? pulse::listSources() : std::nullopt;
    if (!sources) return nullptr;
    const auto name = pulse::soundOfNode(pulse::placeOfNode(node->path, node->sysfsUsbDevice), sources->sources);
    if (!name) return nullptr;
    return pulse::makeRecorder({*name, true, "kovane capture device sound"});
  };
  p.microphoneSource = [](const std::string& source, bool pinned) -> std::unique_ptr<AudioSource> {
    if (auto kept = SoundStandby::shared().take(source, pinned)) return kept;
    return pulse::makeRecorder({source, pinned, "kovane capture microphone"});
  };
  p.pointerProbe = [] { return x11::makePointerProbe(); };
  p.resolveTarget = [](const CaptureSource& source, bool excludeMenuBar) {
    return ScreenCaptureService::resolveTarget(source, excludeMenuBar);
  };
  p.globalSpace = [] { return GlobalSpace::current(); };
  p.pointer = desktopPointerReadings();
  p.keySource = desktopKeySource();
  p.cameraFeed = [](const std::optional<std::string>& id, bool fullHD, bool keepFormat, bool audio) {
    return CameraFeed::open(id, fullHD, keepFormat, audio);
  };
  return p;
}

NativeResult<std::shared_ptr<CaptureSession>> CaptureSession::make(CaptureConfiguration configuration,
                                                                   Platform platform) {
  VideoEncoder::Settings settings;
  settings.url = configuration.outputURL;
  settings.container = configuration.container;
  settings.codec = configuration.codec;
  settings.width = configuration.width;
  settings.height = configuration.height;
  settings.fps = configuration.fps;
  settings.bitrate = configuration.bitrate;
  settings.keyframeIntervalSeconds = configuration.keyframeIntervalSeconds;
  // One sound track, silent where nothing is heard: the recording's sounds mixed (the camera alone
  // has only the microphone in it).
  settings.soundInput = true;
  // Two sounds can meet in it once begun, too: the microphone can be switched on during any
  // recording, system sound during a screen recording.
  settings.soundMixed = configuration.systemAudio || configuration.isScreenSource();
  auto encoder = VideoEncoder::create(settings);
  if (!encoder) return std::unexpected(encoder.error());
  std::shared_ptr<CaptureSession> session(new CaptureSession(std::move(configuration), std::move(platform)));
  session->encoder_ = std::move(*encoder);
  auto& s = *session;
  s.executor_ = std::make_unique<SessionExecutor>();
  s.pictures_ = std::make_unique<PicturePath>(*s.executor_, *s.timing_, *s.encoder_, s.config_.fps);
  s.sound_ = std::make_unique<SoundPath>(*s.timing_, *s.encoder_);
  s.metrics_ = std::make_unique<SessionMetrics>(s.config_, *s.timing_, *s.encoder_, *s.sound_,
                                                [&s] { return s.elapsedSeconds(); });
  if (s.config_.microphone) s.microphone_ = std::make_unique<MicrophoneEngine>(s.platform_.microphoneSource);
  auto camera = SessionCamera::make(s.config_, *s.timing_, s.platform_.cameraFeed);
  if (!camera) return std::unexpected(camera.error());
  s.camera_ = std::move(*camera);
  s.executor_->run([&s] { s.pictures_->setCamera(s.camera_.get()); });
  if (!s.config_.isScreenSource()) {
    auto source = CameraVideoSource::make(s.config_, s.platform_.cameraFeed);
    if (!source) return std::unexpected(source.error());
    s.cameraSource_ = source->get();
    s.video_ = std::move(*source);
  }
  return session;
}

CaptureSession::CaptureSession(CaptureConfiguration configuration, Platform platform)
    : config_(std::move(configuration)),
      platform_(std::move(platform)),
      timing_(std::make_unique<SessionTiming>(config_.systemAudio, config_.microphone)) {}

CaptureSession::~CaptureSession() {
  stopAll();
}

void CaptureSession::setInterruptionReporter(InterruptionReporter reporter) {
  std::lock_guard guard(reporterLock_);
  reporter_ = std::move(reporter);
}

NativeStatus CaptureSession::start() {
  if (cameraSource_) return startCameraOrDeviceSource();
  auto target = platform_.resolveTarget(config_.source, config_.hideMenuBar);
  if (!target) return std::unexpected(target.error());
  target_ = *target;
  auto space = platform_.globalSpace();
  if (!space) return std::unexpected(space.error());
  space_ = *space;
  video_ = platform_.videoSource(config_, *target_);

  encoder_->setOnFailure([this](ErrorCode code, const std::string& message) { report(code, message); });
  // The slow openings side by side: the encoder (its codecs and its file) on a thread of its own
  // while the sounds connect to the sound server, so that both are done by the first picture.
  NativeStatus encoderStarted;
  std::jthread opening([&] { encoderStarted = encoder_->start(); });
  const HostTime soundsAsked = hostNow();
  NativeStatus microphoneStarted = startMicrophone(config_.microphoneId, config_.voiceProcessing);
  NativeStatus systemStarted;
  if (microphoneStarted && config_.systemAudio) {
    if (auto started = startSystemSound(platform_.systemAudioSource()); !started) {
      systemStarted = std::unexpected(NativeError(ErrorCode::audioInitializationFailed,
                                                  "System audio cannot be recorded: " + started.error().message));
    }
  }
  opening.join();
  for (NativeStatus* status : {&microphoneStarted, &encoderStarted, &systemStarted}) {
    if (*status) continue;
    stopAll();
    encoder_->cancel();
    return *status;
  }
  if (auto ok = camera_->startFeed(); !ok) {
    stopAll();
    encoder_->cancel();
    return ok;
  }
  camera_->startTrack();
  startCursorTrack();
  // The effects are ready before the first picture, which a still screen's repeats are made of.
  startEffects();
  // The first picture waits for the sound heard with it.
  awaitSound(soundsAsked + kSoundStartWait);
  auto started = video_->start([this](ScreenSample& sample) { pictures_->take(sample); },
                               [this](const SourceStop& stop) { sourceStopped(true, stop); });
  if (!started) {
    stopAll();
    camera_->cancelTrack();
    if (cursor_) cursor_->close(true);
    if (keys_) keys_->close(true);
    encoder_->cancel();
    return std::unexpected(streamStartFailure(started.error(), config_.microphone));
  }
  startTimers();
  return {};
}

void CaptureSession::awaitSound(HostTime until) {
  std::vector<AudioKind> kinds;
  if (systemAudio_) kinds.push_back(AudioKind::systemAudio);
  if (microphone_ && microphone_->running()) kinds.push_back(AudioKind::microphone);
  sound_->awaitHeard(kinds, until);
}

NativeStatus CaptureSession::startCameraOrDeviceSource() {
  encoder_->setOnFailure([this](ErrorCode code, const std::string& message) { report(code, message); });
  const HostTime soundsAsked = hostNow();
  if (auto ok = startMicrophone(config_.microphoneId, config_.voiceProcessing); !ok) return ok;
  if (auto ok = encoder_->start(); !ok) {
    stopAll();
    return ok;
  }
  if (config_.source.type == CaptureSource::Type::device && config_.systemAudio) startDeviceSound();
  awaitSound(soundsAsked + kSoundStartWait);
  auto started = video_->start([this](ScreenSample& sample) { pictures_->take(sample); },
                               [this](const SourceStop& stop) { sourceStopped(true, stop); });
  if (!started) {
    stopAll();
    encoder_->cancel();
    return started;
  }
  startTimers();
  executor_->every(std::chrono::seconds(1), [this] { watchCamera(); });
  return {};
}

void CaptureSession::startDeviceSound() {
  // The device's sound stands in for the system sound: its meter, its mute and its track.
  auto source = platform_.deviceSound ? platform_.deviceSound(config_.source.deviceId) : nullptr;
  if (!source) {
    Log::capture().info(
        "device audio output could not be added; recording its picture only (it has no sound of its own)");
    return;
  }
  // Its sound going away is not the recording's end: a device unplugged says so through its
  // pictures, with its own message; until then the track is silent.
  auto keepGoing = [](const SourceStop& stop) {
    Log::capture().error("the device's sound stopped; its picture goes on: {}", stop.description);
  };
  if (auto started = startSystemSound(std::move(source), keepGoing); !started) {
    Log::capture().info("device audio output could not be added; recording its picture only ({})",
                        started.error().message);
  }
}

NativeStatus CaptureSession::startSystemSound(std::unique_ptr<AudioSource> source, AudioSource::StopHandler onStop) {
  if (!source) return fail(ErrorCode::audioInitializationFailed, "no system sound source");
  if (!onStop) onStop = [this](const SourceStop& stop) { sourceStopped(false, stop); };
  auto started = source->start([this](const AudioBlock& block) { sound_->take(block, AudioKind::systemAudio); },
                               std::move(onStop));
  if (!started) {
    source->stop();
    return started;
  }
  systemAudio_ = std::move(source);
  return {};
}

void CaptureSession::watchCamera() {
  // Never while paused, and not in the first seconds, while a first stall cannot be told yet.
  if (timing_->paused() || elapsedSeconds() <= 3 || !cameraSource_->stalled()) return;
  sourceStopped(true, SourceStop{SourceStop::Kind::other, "the camera stopped delivering video"});
}

NativeStatus CaptureSession::startMicrophone(const std::optional<std::string>& microphoneId, bool voiceProcessing) {
  if (!microphone_) return {};
  {
    // The settings screen's meter lets go of the microphone first.
    auto& monitor = MicrophoneMonitor::shared();
    std::lock_guard guard(monitor.lock);
    monitor.stop();
  }
  return microphone_->start(microphoneId, voiceProcessing,
                            [this](const AudioBlock& block) { sound_->take(block, AudioKind::microphone); });
}

void CaptureSession::startCursorTrack() {
  if (!config_.cursorTrackURL) return;
  auto writer = CursorTrackWriter::create(*config_.cursorTrackURL);
  if (!writer) {
    Log::capture().error("cursor track unavailable: {}", writer.error().message);
    return;
  }
  cursor_ = std::make_unique<CursorSampler>(std::move(*writer), *config_.cursorTrackURL,
                                            platform_.pointerProbe ? platform_.pointerProbe() : nullptr, *space_);
  // A line for every picture handed to the movie, the first at time zero.
  executor_->run([this] {
    pictures_->onHandedOver([this](HostTime t) { cursor_->sample(t, *pictures_->origin(), *pictures_->area()); });
  });
}

void CaptureSession::startEffects() {
  if (!config_.effects) return;
  const auto& settings = *config_.effects;
  if (settings.keystrokes) {
    keys_ = std::make_unique<SessionKeystrokes>(config_, platform_.keySource, *executor_, *timing_,
                                                [this] { return pictures_->origin(); });
    keys_->start();
  }
  const bool visual = settings.cursorHighlight || settings.clickEffects || settings.magnifier;
  const auto labels = keys_ ? keys_->labelsToDraw() : nullptr;
  // Key labels are drawn into the pictures only when they have no track to go to.
  if (!visual && !labels) return;
  if (auto made = makeCompositor(settings, labels); !made) {
    Log::capture().error("Recording effects unavailable: {}", made.error().message);
  }
}

NativeStatus CaptureSession::makeCompositor(const RecordingEffectsSettings& settings,
                                            std::shared_ptr<KeystrokeMonitor> labels) {
  EffectsCompositor::Inputs inputs;
  // Asked by render(), on the session's thread.
  inputs.captureFrame = [this]() -> std::optional<Rect> {
    const auto area = pictures_->area();
    if (!area || area->width <= 0 || area->height <= 0) return std::nullopt;
    return Rect{double(area->x), double(area->y), double(area->width), double(area->height)};
  };
  inputs.pointer = pointerStates(platform_.pointer);
  inputs.keystrokes = std::move(labels);
  inputs.labels = keyLabelPlates();
  auto made = EffectsCompositor::make(static_cast<int>(config_.width), static_cast<int>(config_.height), settings,
                                      std::move(inputs));
  if (!made) return std::unexpected(made.error());
  std::shared_ptr<EffectsCompositor> compositor = std::move(*made);
  executor_->run([&] { pictures_->setEffects(compositor); });
  return {};
}

void CaptureSession::startTimers() {
  const auto frameTime = std::chrono::nanoseconds(static_cast<std::int64_t>(1e9 / std::max<double>(config_.fps, 1)));
  executor_->every(frameTime, [this] { pictures_->tick(); });
  executor_->every(kSoundHandOn, [this] { sound_->handOn(hostNow()); });
  executor_->every(std::chrono::seconds(1), [this] { metrics_->tick(); });
}

void CaptureSession::stopAll() {
  // No new picture; those already handed over are handled, then the session's thread ends.
  if (video_) video_->stop();
  if (camera_) camera_->stopFeed();
  if (executor_) {
    executor_->run([] {});
    executor_->stop();
  }
  if (keys_) keys_->stop();
  if (systemAudio_) systemAudio_->stop();
  if (microphone_) microphone_->stop();
}

NativeResult<StopCaptureResult> CaptureSession::finish() {
  const HostTime end = hostNow();
  timing_->closeAt(end);
  stopAll();
  stopMark("sources stopped");
  sound_->drain();
  if (cursor_) cursor_->close(false);
  if (keys_) keys_->close(false);
  stopMark("sound drained, tracks closed");
  const HostTime endTime = timing_->finalize(end);
  auto duration = encoder_->finish(endTime);
  if (!duration) {
    camera_->cancelTrack();
    return std::unexpected(
        NativeError::from(duration.error(), ErrorCode::recordingFailed, "Finishing the recording failed"));
  }
  const auto counters = encoder_->counters();
  StopCaptureResult result;
  result.outputPath = config_.outputURL.string();
  result.durationSeconds = *duration;
  result.width = config_.width;
  result.height = config_.height;
  result.fps = config_.fps;
  result.codec = config_.codec;
  result.fileSize = fileSize(config_.outputURL);
  result.hasSystemAudio = sound_->heard(AudioKind::systemAudio);
  result.hasMicrophone = sound_->heard(AudioKind::microphone);
  result.framesWritten = counters.framesWritten;
  result.framesDropped = counters.framesDropped;
  // The pair ends where the movie ends; when it cannot be finished only the movie is kept.
  result.cameraTrack = camera_->finishTrack(endTime);
  stopMark("camera track finished");
  return result;
}

bool CaptureSession::pause() {
  return timing_->pause(hostNow());
}

bool CaptureSession::resume() {
  return timing_->resume(hostNow());
}

bool CaptureSession::paused() const {
  return timing_->paused();
}

double CaptureSession::elapsedSeconds() const {
  const auto start = encoder_->sessionStart();
  if (!start) return 0;
  const double elapsed = seconds(timing_->recordingTime(hostNow()) - *start);
  return std::isfinite(elapsed) && elapsed > 0 ? elapsed : 0;
}

NativeStatus CaptureSession::enableCameraOverlay(const CameraOverlaySettings& settings) {
  return camera_->enableOverlay(settings);
}

NativeStatus CaptureSession::setCameraOverlayVisible(bool visible) {
  return camera_->setOverlayVisible(visible);
}

bool CaptureSession::usesCamera() const {
  return camera_ && camera_->hasOverlay();
}

CameraFrameRef CaptureSession::latestCameraFrame() const {
  if (auto frame = camera_ ? camera_->latestFrame() : nullptr) return frame;
  return cameraSource_ ? cameraSource_->latestFrame() : nullptr;
}

std::optional<std::uint32_t> CaptureSession::captureDisplayId() const {
  if (!target_) return std::nullopt;
  return target_->displayId;
}

void CaptureSession::report(ErrorCode code, const std::string& message) {
  InterruptionReporter reporter;
  {
    std::lock_guard guard(reporterLock_);
    reporter = reporter_;
  }
  if (reporter) reporter(code, message);
}

void CaptureSession::sourceStopped(bool screen, const SourceStop& stop) {
  if (!timing_->claimInterruption()) return;
  const auto [code, message] = describeSourceStop(config_.source.type, screen, stop);
  report(code, message);
}

}  // namespace kovane::native::capture
