// Levels of sound in dBFS and the list of microphones' transports.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "capture/AudioLevelMeter.h"
#include "capture/MicrophoneMonitor.h"

namespace kovane::native::capture {
namespace {

TEST(AudioLevelMeter, LevelsOfTheSamplesSinceTheLastTake) {
  struct Case {
    const char* name;
    std::vector<float> samples;
    double level;
  };
  // The samples of magnitude 0.5 come to 20 * log10(0.5), about -6.02 dB, whatever their signs.
  // Silence and no samples at all both give the floor of -160, and anything above full scale is
  // held at 0.
  const Case cases[] = {
      {"nothing", {}, -160},
      {"zeros", {0, 0, 0, 0}, -160},
      {"constant half", {0.5f, -0.5f, 0.5f}, 20 * std::log10(0.5)},
      {"full scale", {1, -1}, 0},
      {"above full scale is held at 0", {2, -2}, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    AudioLevelMeter meter;
    meter.accumulate(c.samples);
    EXPECT_NEAR(meter.takeLevel(), c.level, 1e-9);
    // The take started a new accumulation.
    EXPECT_EQ(meter.takeLevel(), -160);
  }
  AudioLevelMeter meter;
  const std::vector<float> square{1, -1, 1, -1};
  meter.accumulate(square);
  // Signs must not cancel: the plain sum of this square wave is 0, yet the accumulator holds 4, 4
  // and 1.
  EXPECT_EQ(meter.pending(), (AudioLevelMeter::Accumulator{4, 4, 1}));
  EXPECT_EQ(AudioLevelMeter::decibels(0, 0), -160);
  // NaN never equals anything, itself included, so this passes only if a finite floor comes out.
  EXPECT_EQ(AudioLevelMeter::decibels(NAN, 1), -160);
}

TEST(Microphones, TransportComesFromTheBus) {
  struct Case {
    const char* bus;
    const char* deviceClass;
    MicrophoneTransport transport;
  };
  // The bus decides where it is known; with an empty bus the device class does, so "abstract" and
  // "sound" part ways. A bus such as "firewire" still counts as built in.
  const Case cases[] = {
      {"pci", "sound", MicrophoneTransport::builtIn},
      {"usb", "sound", MicrophoneTransport::usb},
      {"bluetooth", "sound", MicrophoneTransport::bluetooth},
      {"", "abstract", MicrophoneTransport::virtualDevice},
      {"", "sound", MicrophoneTransport::other},
      {"firewire", "", MicrophoneTransport::builtIn},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bus);
    EXPECT_EQ(transportFor(c.bus, c.deviceClass), c.transport);
  }
}

}  // namespace
}  // namespace kovane::native::capture
