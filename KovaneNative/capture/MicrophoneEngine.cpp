/*
 * Opens one microphone through a factory-made recorder, sends each block through the optional
 * voice filter to the level meter and the sample handler, and reopens the device from a helper
 * thread when the source stops. start() stores the settings that openRecorder() and onBlock()
 * read, so it fills them in before any recorder exists. The recorder's callbacks, the restart
 * thread and the level timer share the fields through lock_, and stop() moves the recorder and
 * both threads out under that lock to end them after releasing it.
 */
#include "capture/MicrophoneEngine.h"

#include <chrono>
#include <condition_variable>

#include "bridge/EventEmitter.h"
#include "bridge/Log.h"
#include "platform/ffmpeg/VoiceFilter.h"
#include "platform/pulse/PulseProbe.h"
#include "platform/pulse/PulseRecorder.h"

namespace kovane::native::capture {
namespace {

std::unique_ptr<AudioSource> pulseRecorder(const std::string& source, bool pinned) {
  return pulse::makeRecorder({source, pinned, "kovane capture microphone"});
}

// Whether an input of that name is there now.
bool inputPresent(const std::string& name) {
  // The server is asked anew on each call, and no answer counts as absent, which keeps the restart
  // loop trying.
  auto list = pulse::listSources();
  if (!list) return false;
  for (const auto& source : list->sources) {
    if (source.name == name && !source.monitor) return true;
  }
  return false;
}

}  // namespace

// An empty factory, the default argument, is replaced by pulseRecorder, so openRecorder() can call
// factory_ without a check.
MicrophoneEngine::MicrophoneEngine(RecorderFactory factory)
    : factory_(factory ? std::move(factory) : RecorderFactory(pulseRecorder)) {}

MicrophoneEngine::~MicrophoneEngine() {
  // The recorder's callbacks and both threads use this object, so they have to be ended while its
  // fields still exist.
  stop();
}

bool MicrophoneEngine::running() const {
  std::lock_guard guard(lock_);
  return running_;
}

NativeStatus MicrophoneEngine::start(const std::optional<std::string>& microphoneId, bool voiceProcessing,
                                     SampleHandler handler) {
  {
    std::lock_guard guard(lock_);
    sampleHandler_ = std::move(handler);
    // While running, only the handler is swapped; the microphone and voice setting of this call
    // are ignored.
    if (running_) return {};
  }
  const auto sources = pulse::listSources();
  if (!sources) return fail(ErrorCode::audioInitializationFailed, pulse::kNoSoundServer);
  bool anyInput = false;
  bool chosenPresent = false;
  for (const auto& source : sources->sources) {
    anyInput = anyInput || !source.monitor;
    chosenPresent = chosenPresent || (microphoneId && !source.monitor && source.name == *microphoneId);
  }
  // Monitors of outputs do not count as inputs. Without a chosen microphone one real input is
  // enough; with one, its exact name has to be listed.
  if (!anyInput || (microphoneId && !chosenPresent)) {
    return fail(ErrorCode::audioInitializationFailed, "The selected microphone is not available");
  }
  std::unique_ptr<ffmpeg::VoiceFilter> voice;
  if (voiceProcessing) {
    auto made = ffmpeg::VoiceFilter::create();
    if (!made) return std::unexpected(made.error());
    voice = std::move(*made);
  }
  {
    // Set before the recorder opens: openRecorder() reads the microphone from here, and blocks can
    // arrive on another thread before running_ becomes true.
    std::lock_guard guard(lock_);
    microphoneId_ = microphoneId;
    voiceProcessing_ = voiceProcessing;
    voice_ = std::move(voice);
  }
  if (auto opened = openRecorder(); !opened) {
    return fail(ErrorCode::audioInitializationFailed, "The microphone could not be started: " + opened.error().message);
  }
  {
    std::lock_guard guard(lock_);
    running_ = true;
  }
  Log::capture().info("Microphone engine started (voice processing: {})", voiceProcessing);
  return {};
}

NativeStatus MicrophoneEngine::openRecorder() {
  std::string source;
  bool pinned = false;
  {
    std::lock_guard guard(lock_);
    source = microphoneId_.value_or("");
    pinned = microphoneId_.has_value();
  }
  // Made and started without lock_, because both callbacks take it. On failure the local recorder
  // is destroyed and recorder_ stays as it was.
  auto recorder = factory_(source, pinned);
  auto started = recorder->start([this](const AudioBlock& block) { onBlock(block); },
                                 [this](const SourceStop&) { onSourceStopped(); });
  if (!started) return started;
  std::lock_guard guard(lock_);
  recorder_ = std::move(recorder);
  return {};
}

void MicrophoneEngine::onBlock(const AudioBlock& block) {
  SampleHandler handler;
  ffmpeg::VoiceFilter* voice = nullptr;
  {
    std::lock_guard guard(lock_);
    // The copy lets the handler run outside the lock and stay alive when stop() clears the field
    // during a block.
    handler = sampleHandler_;
    // The plain pointer outlives the lock because stop() leaves voice_ in place; only a start()
    // that finds the engine not running replaces it.
    voice = voice_.get();
  }
  auto deliver = [&](const AudioBlock& out) {
    // Each frame holds two samples, so a block of 480 frames is measured as 960.
    meter_.accumulate({out.samples, static_cast<std::size_t>(out.frames) * 2});
    if (handler) handler(out);
  };
  if (voice != nullptr) {
    voice->process(block, deliver);
  } else {
    deliver(block);
  }
}

void MicrophoneEngine::onSourceStopped() {
  // This runs on the sound server's thread, which the restart has to stop: hand it over.
  std::lock_guard guard(lock_);
  if (!running_) return;
  // An earlier restart may still be opening the recorder that just stopped and wait for this lock:
  // the new restart waits for it, never this thread while holding the lock.
  restarter_ = std::jthread([this, previous = std::move(restarter_)](std::stop_token stopping) mutable {
    if (previous.joinable()) {
      // The stop request cuts short the one-second wait between attempts, so the join need not sit
      // it out.
      previous.request_stop();
      previous.join();
    }
    restartAfterDeviceChange(stopping);
  });
}

void MicrophoneEngine::restartAfterDeviceChange(std::stop_token stopping) {
  std::unique_ptr<AudioSource> old;
  std::optional<std::string> chosen;
  {
    std::lock_guard guard(lock_);
    if (!running_) return;
    old = std::move(recorder_);
    chosen = microphoneId_;
  }
  // Stopped outside the lock, since the old recorder's callbacks may be waiting for it.
  if (old) old->stop();
  // The chosen device again, never another one: a recording made from some other input without a
  // word would be worse than silence until it is back.
  bool told = false;
  std::mutex waitLock;
  std::condition_variable_any wake;
  while (!stopping.stop_requested()) {
    // A chosen device has to be listed again by name; for the default input an answering server is
    // enough. A failed open counts as not back yet and is tried again.
    const bool back = chosen ? inputPresent(*chosen) : pulse::probeServer().answers;
    if (back && openRecorder()) {
      Log::capture().info("Microphone engine restarted after an audio device change");
      return;
    }
    if (!told) Log::capture().error("Microphone disappeared after an audio device change");
    told = true;
    std::unique_lock wait(waitLock);
    // The predicate is constantly false, so the wait ends after a second or on a stop request;
    // waitLock is local and guards no data.
    wake.wait_for(wait, stopping, std::chrono::seconds(1), [] { return false; });
  }
}

void MicrophoneEngine::stop() {
  std::unique_ptr<AudioSource> recorder;
  std::jthread restarter;
  std::jthread timer;
  {
    std::lock_guard guard(lock_);
    // Cleared first, so a source that stops from here on starts no further restart thread.
    running_ = false;
    sampleHandler_ = nullptr;
    recorder = std::move(recorder_);
    restarter = std::move(restarter_);
    timer = std::move(levelTimer_);
  }
  if (restarter.joinable()) {
    restarter.request_stop();
    // Joined without lock_, which the restart needs to finish, and before recorder_ is looked at
    // again.
    restarter.join();
  }
  {
    // A restart that finished meanwhile may have opened a new recorder.
    std::lock_guard guard(lock_);
    if (!recorder) recorder = std::move(recorder_);
  }
  if (recorder) recorder->stop();
  if (timer.joinable()) {
    timer.request_stop();
    timer.join();
  }
}

void MicrophoneEngine::startLevelTimer() {
  std::lock_guard guard(lock_);
  if (levelTimer_.joinable()) levelTimer_.request_stop();
  levelTimer_ = std::jthread([this](std::stop_token stopping) {
    std::mutex waitLock;
    std::condition_variable_any wake;
    auto next = std::chrono::steady_clock::now();
    while (!stopping.stop_requested()) {
      // Advancing a fixed schedule avoids drift: if emitting takes 30 ms, the next wait is about
      // 70 ms.
      next += std::chrono::milliseconds(100);
      std::unique_lock wait(waitLock);
      if (wake.wait_until(wait, stopping, next, [] { return false; })) break;
      // With the engine not running, the timer keeps ticking but leaves the meter alone and emits
      // nothing.
      if (stopping.stop_requested() || !running()) continue;
      const double level = meter_.takeLevel();
      EventEmitter::shared().emit(MicrophoneLevelEvent{level, level});
    }
  });
}

}  // namespace kovane::native::capture
