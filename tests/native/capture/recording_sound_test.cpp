// Both sounds of a recording, each played since before its start by a player that asks for the
// sound server's default (long) buffer: from the first picture on when they were readied while a
// countdown ran, and never broken once they are there.
#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <cstring>
#include <optional>
#include <sstream>
#include <thread>

#include "native/capture/driver_process.h"
#include "native/capture/recording_support.h"
#include "native/capture/screen_support.h"
#include "support/pace.h"

namespace kovane::native {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;
using testing::Child;
using testing::DriverProcess;
using testing::env;
using testing::shell;

using RecordingSound = testing::RecordingFixture;

constexpr int kSoundRate = 48000;
// 10 ms windows hold whole periods of both tones, so each is measured apart from the other.
constexpr int kToneWindow = kSoundRate / 100;
constexpr double kSystemTone = 1000;
constexpr double kMicrophoneTone = 400;

// The strength of a tone in each 10 ms window (every 5 ms) of the movie's sound, from its first
// picture.
std::vector<double> toneWindows(const std::vector<float>& sound, double frequency) {
  std::vector<double> out;
  for (std::size_t start = 0; start + kToneWindow <= sound.size(); start += kToneWindow / 2) {
    double re = 0;
    double im = 0;
    for (int i = 0; i < kToneWindow; ++i) {
      const double phase = 2 * M_PI * frequency * i / kSoundRate;
      re += sound[start + i] * std::cos(phase);
      im += sound[start + i] * std::sin(phase);
    }
    out.push_back(2 * std::hypot(re, im) / kToneWindow);
  }
  return out;
}

// The movie's sound as one channel, placed against its first picture (the sound may start later
// than the pictures, or earlier when the file says so).
std::vector<float> soundFromFirstPicture(const std::filesystem::path& file) {
  const auto startOf = [&](const char* stream) {
    return std::strtod(shell("ffprobe -v error -select_streams " + std::string(stream) +
                             " -show_entries stream=start_time -of csv=p=0 '" + file.string() + "'")
                           .c_str(),
                       nullptr);
  };
  const double offset = startOf("a:0") - startOf("v:0");
  const std::string raw = shell("ffmpeg -v error -i '" + file.string() + "' -map 0:a:0 -ac 1 -ar 48000 -f f32le -");
  std::vector<float> sound(raw.size() / sizeof(float));
  std::memcpy(sound.data(), raw.data(), sound.size() * sizeof(float));
  const auto shift = static_cast<std::ptrdiff_t>(std::lround(offset * kSoundRate));
  if (shift > 0) sound.insert(sound.begin(), static_cast<std::size_t>(shift), 0.0f);
  if (shift < 0) sound.erase(sound.begin(), sound.begin() + std::min<std::ptrdiff_t>(-shift, sound.size()));
  return sound;
}

// Where a tone is first heard (seconds from the first picture), and the windows after that in which
// it is missing (all but the last tenth of a second, where the recording ends).
struct Heard {
  std::optional<double> from;
  std::vector<double> missing;
};

Heard heard(const std::vector<double>& windows, double settleSeconds) {
  Heard out;
  const double loud = 0.1;  // the tones are played at about 0.3
  const std::size_t end = windows.size() > 20 ? windows.size() - 20 : 0;
  for (std::size_t w = 0; w < end; ++w) {
    const double at = static_cast<double>(w) * kToneWindow / 2 / kSoundRate;
    if (!out.from) {
      if (windows[w] >= loud) out.from = at;
      continue;
    }
    if (at >= *out.from + settleSeconds && windows[w] < loud) out.missing.push_back(at);
  }
  return out;
}

// A sink of its own for the microphone's tone, heard by a source standing for the microphone.
struct MicrophoneFeed {
  std::vector<std::string> modules;
  MicrophoneFeed() {
    for (const char* module : {"module-null-sink sink_name=kovane_voice",
                               "module-remap-source source_name=kovane_voice_mic master=kovane_voice.monitor"}) {
      auto index = shell(std::string("pactl load-module ") + module);
      while (!index.empty() && std::isspace(static_cast<unsigned char>(index.back()))) index.pop_back();
      modules.push_back(index);
    }
  }
  ~MicrophoneFeed() {
    for (auto it = modules.rbegin(); it != modules.rend(); ++it) shell("pactl unload-module " + *it);
  }
};

std::vector<std::string> player(const std::filesystem::path& tone, const std::string& sink) {
  // The player's own buffer: the server's default, two seconds.
  return {"paplay", "--device=" + sink, tone.string()};
}

TEST_F(RecordingSound, BothSoundsPlayingSinceBeforeTheStartAreThereFromTheFirstPictureWithoutAGap) {
  struct Case {
    const char* name;
    bool readied;          // asked for while a countdown runs
    double settleSeconds;  // after its first sound, how long a stream may still break
  };
  const Case cases[] = {
      {"readied during a countdown", true, 0.0},
      // Opened with the recording, a stream gets nothing of what the sink rendered ahead; once its
      // sound is there, and the server's first readings of its times have settled, it holds.
      {"opened with the recording", false, 0.5},
  };
  MicrophoneFeed feed;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto system = dir / "system.wav";
    const auto voice = dir / "voice.wav";
    for (const auto& [file, frequency] : {std::pair{system, kSystemTone}, std::pair{voice, kMicrophoneTone}}) {
      shell("ffmpeg -v error -y -f lavfi -i 'aevalsrc=0.3*sin(2*PI*" + std::to_string(frequency) +
            "*t):s=48000:d=60' -ac 2 '" + file.string() + "'");
    }
    Child systemPlayer(player(system, env("KOVANE_TEST_SINK")));
    Child voicePlayer(player(voice, "kovane_voice"));
    ASSERT_TRUE(kovane::testing::wait_until(
        [] { return shell("pactl list short sink-inputs | wc -l").find('2') != std::string::npos; }, 10s));
    // Well into the players' first buffers.
    std::this_thread::sleep_for(700ms);

    DriverProcess driver("", log());
    const json audio = {{"system_audio", true}, {"microphone", true}, {"microphone_id", "kovane_voice_mic"}};
    if (c.readied) {
      ASSERT_EQ(driver.call("prepare_sound", audio)["result"], nullptr);
      std::this_thread::sleep_for(3s);  // the countdown
    }
    const auto output = dir / (std::string(c.readied ? "readied" : "direct") + ".mp4");
    auto params = testing::startParams("sound-1", output, testing::displaySource());
    params["audio"] = audio;
    ASSERT_TRUE(driver.call("start_capture", params)["ok"]);
    std::this_thread::sleep_for(4s);
    ASSERT_TRUE(driver.call("stop_capture")["ok"]);

    const auto sound = soundFromFirstPicture(output);
    ASSERT_GT(sound.size(), static_cast<std::size_t>(3 * kSoundRate));
    for (const auto& [name, frequency] :
         {std::pair{"system sound", kSystemTone}, std::pair{"microphone", kMicrophoneTone}}) {
      SCOPED_TRACE(name);
      const auto tone = heard(toneWindows(sound, frequency), c.settleSeconds);
      ASSERT_TRUE(tone.from.has_value());
      if (c.readied) EXPECT_LE(*tone.from, 0.05);
      std::ostringstream at;
      for (const double t : tone.missing) at << t << " ";
      EXPECT_TRUE(tone.missing.empty()) << "heard from " << *tone.from << " s, missing at " << at.str();
    }
  }
}

}  // namespace
}  // namespace kovane::native
