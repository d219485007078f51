/*
 * Runs at most one recording at a time and answers the requests made about it. operationLock_ is
 * held for the whole of a start, stop or change, so these run one after another; lock_ covers just
 * short looks at the session, the parked result and the camera flag. It is taken inside
 * operationLock_, never the other way round. Status and camera queries take lock_ alone, so they
 * answer while a long start or stop is under way. A recording that breaks off is finished on the
 * worker, and its result is kept for the next stop().
 */
#include "capture/CaptureService.h"

#include <asio/post.hpp>
#include <asio/thread_pool.hpp>

#include "bridge/EventEmitter.h"
#include "bridge/Log.h"
#include "bridge/PathChecks.h"
#include "bridge/StopTrace.h"
#include "camera/CameraServices.h"
#include "capture/CaptureConfiguration.h"
#include "capture/CaptureSession.h"
#include "panels/OverlayPanels.h"
#include "platform/pulse/PulseProbe.h"
#include "platform/pulse/PulseRecorder.h"
#include "platform/x11/Grabber.h"
#include "system/PermissionManager.h"
#include "system/SystemIntegration.h"

namespace kovane::native {
namespace {

// The microphone checks of a start or a switch: something to record from, and the chosen one present.
NativeStatus checkMicrophone(const std::optional<std::string>& microphoneId) {
  // Without a chosen id a single real input is enough; with one, a source of exactly that name
  // must be there.
  const auto sources = pulse::listSources();
  if (!sources) {
    return fail(ErrorCode::audioInitializationFailed,
                std::string(pulse::kNoSoundServer) + ", so the microphone cannot be recorded");
  }
  bool anyInput = false;
  bool chosenPresent = false;
  for (const auto& source : sources->sources) {
    // A monitor carries the sound of an output, so it does not count as a microphone.
    if (source.monitor) continue;
    anyInput = true;
    chosenPresent = chosenPresent || (microphoneId && source.name == *microphoneId);
  }
  // No input at all is a missing device, not a refusal: access is the sound server's to give.
  if (!anyInput || (microphoneId && !chosenPresent)) {
    return fail(ErrorCode::audioInitializationFailed, "The selected microphone is not available");
  }
  return {};
}

}  // namespace

struct CaptureService::Worker {
  // Recordings that stop on their own are finished here, never on the thread that noticed.
  asio::thread_pool pool{1};
};

CaptureService& CaptureService::shared() {
  // Never deleted, so its locks and worker remain usable by threads that still run while the
  // process exits.
  static CaptureService* service = new CaptureService();
  return *service;
}

CaptureService::CaptureService() : worker_(std::make_unique<Worker>()) {}

// Goes from the request's own values to the computer's abilities and then the camera, so a refusal
// comes before a session is made. session_ is set only once the session has started; after a
// failure it stays empty and another start is possible.
NativeResult<StartCaptureResult> CaptureService::start(const StartCaptureParams& params) {
  std::lock_guard operation(operationLock_);
  {
    std::lock_guard guard(lock_);
    // Before any check: a malformed request during a recording gets this answer too.
    if (session_) return fail(ErrorCode::invalidState, "A capture session is already active");
    // A result nobody fetched is given up here, even if this start fails further down.
    interruptedResult_.reset();
  }
  auto config = capture::CaptureConfiguration::make(params);
  if (!config) return std::unexpected(config.error());
  if (config->isScreenSource()) {
    if (auto access = x11::checkScreenAccess(); !access) return std::unexpected(access.error());
  }
  if (auto output = validateOutputURL(config->outputURL); !output) return std::unexpected(output.error());
  if (config->codec == VideoCodec::hevc && !SystemIntegration::hevcEncoderAvailable()) {
    return fail(ErrorCode::notSupported, "HEVC encoding is not available on this computer");
  }
  if (config->codec == VideoCodec::prores422 && !SystemIntegration::proResEncoderAvailable()) {
    return fail(ErrorCode::notSupported, "ProRes 422 encoding is not available on this computer");
  }
  if (config->microphone) {
    if (auto ok = checkMicrophone(config->microphoneId); !ok) return std::unexpected(ok.error());
  }
  // True for an overlay on a screen recording and also for a camera or device recording, where the
  // camera is the source itself.
  const bool usesCamera = config->camera.has_value() || !config->isScreenSource();
  // Has to run on each way out once the flag is set, or isUsingCamera() would go on answering true
  // with no recording.
  auto cameraDone = [&] {
    std::lock_guard guard(lock_);
    startingWithCamera_ = false;
  };
  if (usesCamera) {
    {
      std::lock_guard guard(lock_);
      // session_ is still empty during the start, so this flag tells isUsingCamera() that the
      // camera is spoken for, before the preview is made to let go of it.
      startingWithCamera_ = true;
    }
    auto permissions = PermissionManager::shared().checkPermissions();
    if (!permissions || permissions->camera != PermissionStatus::granted) {
      cameraDone();
      return fail(ErrorCode::cameraPermissionDenied, "Camera permission has not been granted");
    }
    releaseCameraForRecording();
  }

  auto session = capture::CaptureSession::make(*config);
  if (!session) {
    cameraDone();
    return std::unexpected(session.error());
  }
  // The session keeps the reporter, so a shared pointer inside it would make the session hold
  // itself and never be destroyed.
  std::weak_ptr<capture::CaptureSession> weak = *session;
  (*session)->setInterruptionReporter([this, weak](ErrorCode code, const std::string& message) {
    // If the session is already gone, there is nothing left to finish and the report is dropped.
    if (auto reporting = weak.lock()) reportInterruption(reporting, code, message);
  });
  if (auto started = (*session)->start(); !started) {
    cameraDone();
    return std::unexpected(started.error());
  }
  {
    std::lock_guard guard(lock_);
    // An interruption during the start waits in handleInterruption() for operationLock_, so it
    // finds the session either set here or, after a failed start, not at all.
    session_ = *session;
  }
  Log::capture().info("Capture started ({}x{}@{}, camera: {})", config->width, config->height, config->fps,
                      config->camera.has_value());
  if (config->showToolbar) {
    RecordingToolbarController::shared().show(config->compactToolbar, config->microphone, config->camera.has_value());
  }
  // After session_ is set, so isUsingCamera() passes from the flag to the session without a moment
  // of false in between.
  cameraDone();
  return StartCaptureResult{config->width, config->height, true};
}

NativeStatus CaptureService::pause() {
  std::lock_guard operation(operationLock_);
  std::shared_ptr<capture::CaptureSession> session;
  {
    std::lock_guard guard(lock_);
    // The copy keeps the session alive after lock_ is released.
    session = session_;
  }
  if (!session) return fail(ErrorCode::invalidState, "No capture session is active");
  if (!session->pause()) return fail(ErrorCode::invalidState, "Capture is already paused");
  return {};
}

NativeStatus CaptureService::resume() {
  std::lock_guard operation(operationLock_);
  std::shared_ptr<capture::CaptureSession> session;
  {
    std::lock_guard guard(lock_);
    session = session_;
  }
  if (!session) return fail(ErrorCode::invalidState, "No capture session is active");
  if (!session->resume()) return fail(ErrorCode::invalidState, "Capture is not paused");
  return {};
}

// Finishes the running recording, or, if it has already broken off, returns the result kept for
// it. The session is given up even when finishing fails, so the error goes to the caller and the
// next start is not blocked.
NativeResult<StopCaptureResult> CaptureService::stop() {
  std::lock_guard operation(operationLock_);
  std::shared_ptr<capture::CaptureSession> session;
  {
    std::lock_guard guard(lock_);
    session = session_;
    if (!session) {
      // A result parked by an interruption is handed out exactly once.
      auto parked = std::move(interruptedResult_);
      // A moved-from optional still counts as holding a value, so without this a second stop()
      // would return an emptied result.
      interruptedResult_.reset();
      if (parked) return *parked;
      return fail(ErrorCode::invalidState, "No capture session is active");
    }
  }
  // Runs without lock_, so status() can answer meanwhile; it still reports the session, which is
  // cleared only afterwards.
  auto result = session->finish();
  {
    std::lock_guard guard(lock_);
    session_.reset();
  }
  DrawingOverlayController::shared().setActive(false, std::nullopt);
  (void)RecordingToolbarController::shared().hide();
  // Gives up this function's share before the mark below, so that the session, unless someone else
  // still holds it, is really closed by then.
  session.reset();
  stopMark("session closed");
  Log::capture().info("Capture stopped");
  return result;
}

// Works on a copy of the pointer and asks the session outside lock_, so a slow answer does not
// hold up other callers.
CaptureStatusResult CaptureService::status() {
  std::shared_ptr<capture::CaptureSession> session;
  {
    std::lock_guard guard(lock_);
    session = session_;
  }
  if (!session) return CaptureStatusResult{CaptureState::idle, std::nullopt, 0};
  return CaptureStatusResult{session->paused() ? CaptureState::paused : CaptureState::recording,
                             session->config().sessionId, session->elapsedSeconds()};
}

bool CaptureService::isUsingCamera() {
  std::lock_guard guard(lock_);
  if (startingWithCamera_) return true;
  // A running session counts if it has the camera now or if its source is the camera or a device.
  return session_ && (session_->usesCamera() || !session_->config().isScreenSource());
}

std::shared_ptr<const CameraFrame> CaptureService::latestCameraFrame() {
  auto session = currentSession();
  return session ? session->latestCameraFrame() : nullptr;
}

void CaptureService::reportInterruption(const std::shared_ptr<capture::CaptureSession>& session, ErrorCode code,
                                        const std::string& message) {
  // Returns to the reporting thread at once. The task owns copies of the message and of the
  // session pointer, so both last until it runs.
  asio::post(worker_->pool, [this, session, code, message] { handleInterruption(session, code, message); });
}

void CaptureService::handleInterruption(const std::shared_ptr<capture::CaptureSession>& session, ErrorCode code,
                                        std::string message) {
  // A unique_lock, because it is released before the end of the function.
  std::unique_lock operation(operationLock_);
  {
    std::lock_guard guard(lock_);
    // Already stopped or replaced: a later report of a finished recording changes nothing.
    if (session_ != session) return;
  }
  auto finished = session->finish();
  // If finishing fails, the reason is added to the event's message and no result is kept, so the
  // next stop() answers that no session is active.
  if (!finished) {
    message += " (finalizing the recording failed: " + finished.error().message + ")";
  }
  {
    std::lock_guard guard(lock_);
    session_.reset();
    interruptedResult_.reset();
    if (finished) interruptedResult_ = std::move(*finished);
  }
  // The recording's state is settled by now. Letting go here means that a listener that answers
  // the event with stop() does not have to wait for the rest.
  operation.unlock();
  DrawingOverlayController::shared().setActive(false, std::nullopt);
  (void)RecordingToolbarController::shared().hide();
  Log::capture().error("Capture interrupted: {}", rawValue(code));
  // session_ is already empty; the caller's pointer keeps the session alive for this last read of
  // its id.
  EventEmitter::shared().emit(CaptureInterruptedEvent{session->config().sessionId, code, message});
}

// Takes lock_ itself, so it must not be called with lock_ held. The result may be null, and the
// copy stays valid even if the recording ends.
std::shared_ptr<capture::CaptureSession> CaptureService::currentSession() {
  std::lock_guard guard(lock_);
  return session_;
}

NativeResult<MicrophoneMuteResult> CaptureService::setMicrophoneMuted(const SetMicrophoneMutedParams& params) {
  std::lock_guard operation(operationLock_);
  const auto session = currentSession();
  if (!session) return fail(ErrorCode::invalidState, "No capture session is active");
  if (auto ok = session->setMicrophoneMuted(params.muted); !ok) return std::unexpected(ok.error());
  return MicrophoneMuteResult{params.muted};
}

NativeResult<MicrophoneMuteResult> CaptureService::enableMicrophone(const EnableMicrophoneParams& params) {
  std::lock_guard operation(operationLock_);
  const auto session = currentSession();
  if (!session) return fail(ErrorCode::invalidState, "No capture session is active");
  // Checked before the session is touched, so a missing microphone leaves the running recording as
  // it was.
  if (auto ok = checkMicrophone(params.microphoneId); !ok) return std::unexpected(ok.error());
  if (auto ok = session->enableMicrophone(params.microphoneId, params.voiceProcessing); !ok) {
    return std::unexpected(ok.error());
  }
  // An enabled microphone is reported as not muted.
  return MicrophoneMuteResult{false};
}

NativeResult<SystemAudioResult> CaptureService::setSystemAudio(const SetSystemAudioParams& params) {
  std::lock_guard operation(operationLock_);
  const auto session = currentSession();
  if (!session) return fail(ErrorCode::invalidState, "No capture session is active");
  if (auto ok = session->setSystemAudio(params.enabled); !ok) return std::unexpected(ok.error());
  return SystemAudioResult{params.enabled};
}

NativeResult<DrawingState> CaptureService::setDrawing(const SetDrawingParams& params) {
  std::lock_guard operation(operationLock_);
  const auto session = currentSession();
  if (!session) {
    // Without a recording the overlay is put away in either case; turning drawing off then
    // succeeds, and turning it on is refused.
    DrawingOverlayController::shared().setActive(false, std::nullopt);
    if (params.active) return fail(ErrorCode::invalidState, "Drawing is available while recording");
    return DrawingState{false};
  }
  // The session goes first: if it refuses, the overlay stays as it was and the two do not drift
  // apart.
  if (auto ok = session->setDrawing(params.active); !ok) return std::unexpected(ok.error());
  DrawingOverlayController::shared().setActive(params.active, session->captureDisplayId());
  return DrawingState{params.active};
}

NativeResult<CameraOverlayVisibility> CaptureService::enableCameraOverlay(const EnableCameraOverlayParams& params) {
  std::lock_guard operation(operationLock_);
  auto session = currentSession();
  if (!session) return fail(ErrorCode::invalidState, "No capture session is active");
  auto permissions = PermissionManager::shared().checkPermissions();
  if (!permissions || permissions->camera != PermissionStatus::granted) {
    return fail(ErrorCode::cameraPermissionDenied, "Camera permission has not been granted");
  }
  // The preview and the bubble give up the camera before the session is asked to use it.
  releaseCameraForRecording();
  if (!session->config().isScreenSource()) {
    return fail(ErrorCode::invalidRequest, "Camera Only recordings already show the camera");
  }
  if (auto enabled = session->enableCameraOverlay(params.camera); !enabled) return std::unexpected(enabled.error());
  return CameraOverlayVisibility{true};
}

NativeResult<CameraOverlayVisibility> CaptureService::setCameraOverlayVisible(
    const SetCameraOverlayVisibleParams& params) {
  std::lock_guard operation(operationLock_);
  auto session = currentSession();
  if (!session) return fail(ErrorCode::invalidState, "No capture session is active");
  if (auto set = session->setCameraOverlayVisible(params.visible); !set) return std::unexpected(set.error());
  return CameraOverlayVisibility{params.visible};
}

void CaptureService::releaseCameraForRecording() {
  {
    auto& preview = CameraPreviewService::shared();
    // The preview's lock is taken here, around its stop(), and released at the end of the block,
    // before the bubble is called.
    std::lock_guard guard(preview.lock);
    preview.stop();
  }
  CameraBubbleController::shared().releaseOwnFeed();
}

}  // namespace kovane::native
