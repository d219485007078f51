/*
 * Runs at most one handler-less microphone engine for its level events, and turns the sound
 * server's sources into the microphone list. Switching microphones stops the old engine before the
 * new one opens.
 */
#include "capture/MicrophoneMonitor.h"

#include <set>

#include "capture/MicrophoneEngine.h"
#include "platform/pulse/PulseProbe.h"

namespace kovane::native {

// The object is never deleted, so its destructor does not run at process exit.
MicrophoneMonitor& MicrophoneMonitor::shared() {
  static MicrophoneMonitor* monitor = new MicrophoneMonitor();
  return *monitor;
}

NativeStatus MicrophoneMonitor::start(const MicrophoneMonitorParams& params) {
  const std::string requested = params.microphoneId.value_or("");
  // The engine is checked too: after a failed switch currentId_ can still name the old microphone
  // while engine_ is empty.
  if (engine_ && currentId_ == requested) return {};
  if (engine_) {
    engine_->stop();
    engine_.reset();
  }
  auto engine = std::make_unique<capture::MicrophoneEngine>();
  auto started = engine->start(params.microphoneId, params.voiceProcessing.value_or(false), nullptr);
  if (!started) return started;
  engine->startLevelTimer();
  engine_ = std::move(engine);
  currentId_ = requested;
  return {};
}

void MicrophoneMonitor::stop() {
  if (engine_) {
    engine_->stop();
    engine_.reset();
  }
  currentId_.reset();
}

MicrophoneTransport transportFor(std::string_view bus, std::string_view deviceClass) {
  if (bus == "pci" || bus == "platform" || bus == "isa" || bus == "firewire") return MicrophoneTransport::builtIn;
  if (bus == "usb") return MicrophoneTransport::usb;
  if (bus == "bluetooth") return MicrophoneTransport::bluetooth;
  // The class matters only when no bus is given: "usb" with class "abstract" is still usb.
  if (bus.empty() && (deviceClass == "abstract" || deviceClass == "filter")) return MicrophoneTransport::virtualDevice;
  return MicrophoneTransport::other;
}

NativeResult<std::vector<MicrophoneInfo>> enumerateMicrophones() {
  std::vector<MicrophoneInfo> out;
  const auto list = pulse::listSources();
  if (!list) return out;
  std::set<std::string> seen;
  for (const auto& source : list->sources) {
    // insert() reports false for a name already seen, so the first entry of a repeated name wins.
    if (source.monitor || !seen.insert(source.name).second) continue;
    out.push_back(MicrophoneInfo{source.name, source.description, source.name == list->defaultSource,
                                 transportFor(source.bus, source.deviceClass)});
  }
  return out;
}

}  // namespace kovane::native
