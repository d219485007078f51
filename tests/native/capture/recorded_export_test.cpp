// Exports of recordings the program made itself, through the native test driver on the private X
// server and sound server: a copy with a cut of a recording with sound (and of an export with
// B-frames), and loud sounds mixed while recording and again in an export, which a player must
// decode below full scale.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "native/capture/driver_process.h"
#include "native/capture/recording_support.h"
#include "native/capture/screen_support.h"
#include "native/media_probe.h"

namespace kovane::native {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using namespace std::chrono_literals;
using testing::Child;
using testing::DriverProcess;
using testing::env;
using testing::shell;

// An edit document as the host sends it, with the given cuts and music.
json editsWith(const json& cuts, const json& music = nullptr) {
  json e = {{"cuts", cuts}, {"speed", 1}, {"volume", 1}, {"titles", json::array()}};
  if (!music.is_null()) e["music"] = music;
  return e;
}

class RecordedExport : public testing::RecordingFixture {
 protected:
  // Records the display at 1280x720 with the given sounds until the recording's metrics say it
  // is `done`; the movie's path, or none when the recording failed.
  std::optional<fs::path> record(DriverProcess& driver, const std::string& name, const json& audio,
                                 const std::function<bool(const json& metrics)>& done) {
    const fs::path output = dir / (name + ".mp4");
    auto params = testing::startParams(name, output, testing::displaySource());
    params["video"]["width"] = 1280;
    params["video"]["height"] = 720;
    params["audio"] = audio;
    const auto started = driver.call("start_capture", params);
    EXPECT_TRUE(started["ok"]) << started;
    if (!started["ok"]) return std::nullopt;
    for (;;) {
      const auto metrics = driver.waitEvent("capture_metrics", 10s);
      if (!metrics) return std::nullopt;
      if (done(*metrics)) break;
    }
    const auto stopped = driver.call("stop_capture");
    EXPECT_TRUE(stopped["ok"]) << stopped;
    if (!stopped["ok"]) return std::nullopt;
    return output;
  }

  // Runs one export through the driver and waits for its ending; the failure's message, or empty.
  std::string exportTo(DriverProcess& driver, const fs::path& input, const fs::path& output, const std::string& preset,
                       const json& edits = nullptr) {
    json params = {{"job_id", output.filename().string()},
                   {"input_path", input.string()},
                   {"output_path", output.string()},
                   {"container", "mp4"},
                   {"preset", preset}};
    if (!edits.is_null()) params["edits"] = edits;
    const auto started = driver.call("export_video", params);
    if (!started["ok"]) return started.dump();
    // The export's own ending is the signal; an export of seconds of video that has not ended in
    // ten minutes is stuck, whatever the machine's load.
    const auto deadline = std::chrono::steady_clock::now() + 10min;
    while (std::chrono::steady_clock::now() < deadline) {
      if (driver.waitEvent("export_finished", 200ms)) return "";
      if (const auto failed = driver.waitEvent("export_failed", 0ms)) return failed->dump();
    }
    return "no ending";
  }
};

// A copy that leaves out 3.0-5.5 s is 2.5 s shorter and decodes without a single error.
void expectCutCopyOf(const fs::path& source, const fs::path& copy) {
  const double length = testing::probedDuration(testing::probeMedia(source.string()));
  const json probe = testing::probeMedia(copy.string());
  ASSERT_FALSE(probe.is_null());
  EXPECT_NEAR(testing::probedDuration(probe), length - 2.5, 0.1);
  bool sound = false;
  for (const auto& stream : probe["streams"]) sound = sound || stream["codec_type"] == "audio";
  EXPECT_TRUE(sound);
  // At the pictures' own times: a recording keeps each at the time it was taken, so two may lie
  // closer than a frame time, which a reader that moves them onto the frame rate's grid merges.
  EXPECT_EQ(shell("ffmpeg -v error -nostdin -i '" + copy.string() +
                  "' -fps_mode passthrough -enc_time_base -1 -f null - 2>&1"),
            "");
}

TEST_F(RecordedExport, ACopyWithACutOfARecordingWithSoundKeepsTheRest) {
  Child moving(testing::colourWindow("kovane moving", "", 0, 0, 640, 360));
  ASSERT_TRUE(testing::waitForWindow("kovane moving"));
  Child sound(testing::tone());
  DriverProcess driver("", log());
  // About ten seconds (a tick under, the stop comes later): FFmpeg's seek to the start of such a
  // movie lands on the recording's first sound packet, an empty one at the time of the next,
  // which is what the copy once stumbled on.
  const auto recording = record(driver, "cut-source", {{"system_audio", true}, {"microphone", false}},
                                [](const json& metrics) { return metrics["elapsed_seconds"].get<double>() >= 9; });
  ASSERT_TRUE(recording);
  const json cut = editsWith({{{"start", 3.0}, {"end", 5.5}}});

  const fs::path copy = dir / "copy.mp4";
  ASSERT_EQ(exportTo(driver, *recording, copy, "passthrough", cut), "");
  expectCutCopyOf(*recording, copy);

  // The same of the program's own 1080p export, whose pictures come in another order than shown.
  const fs::path encoded = dir / "encoded.mp4";
  ASSERT_EQ(exportTo(driver, *recording, encoded, "1080p"), "");
  const json encodedProbe = testing::probeMedia(encoded.string());
  ASSERT_FALSE(encodedProbe.is_null());
  ASSERT_GT(encodedProbe["streams"][0]["has_b_frames"].get<int>(), 0);
  const fs::path encodedCopy = dir / "encoded-copy.mp4";
  ASSERT_EQ(exportTo(driver, encoded, encodedCopy, "passthrough", cut), "");
  expectCutCopyOf(encoded, encodedCopy);
}

// A sink of the test's own whose monitor is a second microphone, so that the microphone hears
// something other than the system sound; removed when the test ends.
class SeparateMicrophone {
 public:
  SeparateMicrophone() {
    sink_ = load("module-null-sink sink_name=kovane_voice");
    source_ = load("module-remap-source source_name=kovane_voice_mic master=kovane_voice.monitor");
  }
  ~SeparateMicrophone() {
    for (int module : {source_, sink_}) {
      if (module >= 0) shell("pactl unload-module " + std::to_string(module));
    }
  }
  bool ready() const { return sink_ >= 0 && source_ >= 0; }

 private:
  static int load(const std::string& module) {
    const auto index = shell("pactl load-module " + module);
    return !index.empty() && std::isdigit(static_cast<unsigned char>(index.front())) ? std::stoi(index) : -1;
  }
  int sink_ = -1;
  int source_ = -1;
};

// A sound generated by ffmpeg's expression source, played in real time into a sink.
std::vector<std::string> play(const std::string& expression, const std::string& sink) {
  return {
      "ffmpeg", "-loglevel", "quiet", "-re",           "-f", "lavfi", "-i", "aevalsrc=" + expression + ":s=48000", "-f",
      "pulse",  "-device",   sink,    "kovane " + sink};
}

TEST_F(RecordedExport, LoudSoundsMixedWhileRecordingAndInAnExportDecodeBelowFullScale) {
  SeparateMicrophone voice;
  ASSERT_TRUE(voice.ready());
  // The system sound a full-scale square wave, the microphone a loud tone.
  Child square(play("if(lt(mod(t*700\\,1)\\,0.5)\\,1\\,-1)", env("KOVANE_TEST_SINK")));
  Child tone(play("0.9*sin(2*PI*3000*t)", "kovane_voice"));
  DriverProcess driver("", log());
  const json both = {{"system_audio", true}, {"microphone", true}, {"microphone_id", "kovane_voice_mic"}};
  // Three seconds on from the first tick that heard both (a sound alone passes as it came, and
  // the microphone may hand over its first sound late).
  std::optional<double> bothFrom;
  const auto recording = record(driver, "loud", both, [&](const json& metrics) {
    const auto loud = [&](const char* level) { return metrics[level].is_number() && metrics[level] > -20; };
    if (!bothFrom && loud("system_audio_level_db") && loud("microphone_level_db")) {
      bothFrom = metrics["elapsed_seconds"].get<double>();
    }
    return bothFrom && metrics["elapsed_seconds"].get<double>() >= *bothFrom + 3;
  });
  ASSERT_TRUE(recording);
  // From where both play to the end, whichever block of one comes late: turned down below full
  // scale, not away.
  EXPECT_LE(testing::maxVolume(*recording, 0, *bothFrom), -0.1);
  EXPECT_GT(testing::meanVolume(*recording, 0, *bothFrom, 2.5), -12);

  // The recording's one track and music laid under it: two sounds again.
  const fs::path music = dir / "music.m4a";
  shell("ffmpeg -nostdin -loglevel error -f lavfi -i 'aevalsrc=0.9*sin(2*PI*440*t):s=48000:d=2' -c:a aac '" +
        music.string() + "'");
  ASSERT_TRUE(fs::exists(music));
  const json withMusic = editsWith(
      json::array(),
      {{"path", music.string()}, {"volume", 1.0}, {"fade_in", 0}, {"fade_out", 0}, {"repeat", true}, {"offset", 0}});
  const fs::path exported = dir / "with-music.mp4";
  ASSERT_EQ(exportTo(driver, *recording, exported, "1080p", withMusic), "");
  EXPECT_LE(testing::maxVolume(exported, 0), -0.1);
  EXPECT_GT(testing::meanVolume(exported, 0, *bothFrom, 2.5), -12);
}

}  // namespace
}  // namespace kovane::native
