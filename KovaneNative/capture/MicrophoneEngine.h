#pragma once

// Records one microphone: the device chosen by its identifier (the default input when none is
// given), optionally through voice processing, measured by a level meter and handed on block by
// block. When the device goes away the engine keeps running and delivers nothing, looking for
// that same device once a second and taking it again when it is back; it never records another
// input in its place.
//
// Two owners: a recording (with a sample handler) and the settings screen's level monitor
// (without one, with the 10 Hz level event). Start and stop come from the owner's thread; blocks
// arrive on the sound server's thread.

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "bridge/NativeError.h"
#include "capture/AudioLevelMeter.h"
#include "capture/Sources.h"

namespace kovane::native::ffmpeg {
class VoiceFilter;
}

namespace kovane::native::capture {

class MicrophoneEngine {
 public:
  using SampleHandler = std::function<void(const AudioBlock&)>;
  // Makes the platform's recorder for a source name ("" = the default input); pinned keeps it to
  // that source.
  using RecorderFactory = std::function<std::unique_ptr<AudioSource>(const std::string& source, bool pinned)>;

  explicit MicrophoneEngine(RecorderFactory factory = {});
  ~MicrophoneEngine();
  MicrophoneEngine(const MicrophoneEngine&) = delete;
  MicrophoneEngine& operator=(const MicrophoneEngine&) = delete;

  // Takes the handler, then returns at once when already running. AudioInitializationFailed "The
  // selected microphone is not available" (also when there is no input to record from at all),
  // "Voice isolation could not be enabled: ...", "The microphone could not be started: ..." or,
  // with no sound server, its own sentence.
  NativeStatus start(const std::optional<std::string>& microphoneId, bool voiceProcessing, SampleHandler handler);
  void stop();
  // Emits "microphone_level" ten times a second while running.
  void startLevelTimer();

  AudioLevelMeter& meter() { return meter_; }
  bool running() const;

 private:
  NativeStatus openRecorder();
  void onBlock(const AudioBlock& block);
  void onSourceStopped();
  void restartAfterDeviceChange(std::stop_token stopping);

  RecorderFactory factory_;
  AudioLevelMeter meter_;
  mutable std::mutex lock_;  // guards every field below
  bool running_ = false;
  SampleHandler sampleHandler_;
  std::optional<std::string> microphoneId_;
  bool voiceProcessing_ = false;
  std::unique_ptr<AudioSource> recorder_;
  std::unique_ptr<ffmpeg::VoiceFilter> voice_;  // used on the sound server's thread only
  std::jthread restarter_;
  std::jthread levelTimer_;
};

}  // namespace kovane::native::capture
