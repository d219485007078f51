// Levels of sound in dBFS and the list of microphones' transports.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "MicrophoneMonitor.h"
#include "capture/AudioLevelMeter.h"

namespace kovane::native::capture {
namespace {

template <class T>
std::vector<std::uint8_t> bytesOf(std::vector<T> values) {
  std::vector<std::uint8_t> out(values.size() * sizeof(T));
  std::memcpy(out.data(), values.data(), out.size());
  return out;
}

TEST(AudioLevelMeter, LevelsOfTheSamplesSinceTheLastTake) {
  struct Case {
    const char* name;
    std::vector<std::uint8_t> bytes;
    SampleFormat format;
    double level;
  };
  const Case cases[] = {
      {"nothing", {}, {}, -160},
      {"zeros", bytesOf<float>({0, 0, 0, 0}), {}, -160},
      {"constant half", bytesOf<float>({0.5f, -0.5f, 0.5f}), {}, 20 * std::log10(0.5)},
      {"full scale", bytesOf<float>({1, -1}), {}, 0},
      {"above full scale is held at 0", bytesOf<float>({2, -2}), {}, 0},
      {"64-bit floats", bytesOf<double>({0.5, 0.5}), {true, false, 64}, 20 * std::log10(0.5)},
      {"16-bit -32768 is -1", bytesOf<std::int16_t>({-32768}), {false, false, 16}, 0},
      {"32-bit 2^30 is one half", bytesOf<std::int32_t>({1 << 30}), {false, false, 32}, 20 * std::log10(0.5)},
      {"big-endian is not measured", bytesOf<float>({1}), {true, true, 32}, -160},
      {"8-bit is not measured", std::vector<std::uint8_t>{200, 100}, {false, false, 8}, -160},
      {"24-bit is not measured", std::vector<std::uint8_t>{1, 2, 3}, {false, false, 24}, -160},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    AudioLevelMeter meter;
    meter.measure(c.bytes, c.format);
    EXPECT_NEAR(meter.takeLevel(), c.level, 1e-9);
    // The take started a new accumulation.
    EXPECT_EQ(meter.takeLevel(), -160);
  }
  AudioLevelMeter meter;
  const std::vector<float> square{1, -1, 1, -1};
  meter.accumulate(square);
  EXPECT_EQ(meter.pending(), (AudioLevelMeter::Accumulator{4, 4, 1}));
  EXPECT_EQ(AudioLevelMeter::decibels(0, 0), -160);
  EXPECT_EQ(AudioLevelMeter::decibels(NAN, 1), -160);
}

TEST(Microphones, TransportComesFromTheBus) {
  struct Case {
    const char* bus;
    const char* deviceClass;
    MicrophoneTransport transport;
  };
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
