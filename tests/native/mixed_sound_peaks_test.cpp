// Every way an export writes a mix of loud sounds as AAC decodes at or below -0.1 dBFS, read from
// the decoder's own floating-point samples, and stays loud: an export of two sound tracks (the
// presets' 160 kbit/s, sound alone as M4A, a size target's lowest 64 kbit/s) and an export with
// music laid under a loud track. Each with the mixes an encoder rebuilds loudest: square waves, a
// square wave and a voice, two sines, music and a voice. (The merge of a finished recording's
// tracks sums them without a limiter: audio_merge_test.)

#include <filesystem>
#include <map>
#include <mutex>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "native/export/export_support.h"
#include "native/loud_sounds.h"
#include "native/media_probe.h"

namespace kovane::native {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

constexpr double kSeconds = 3;

// One loud pair as files: both sounds as the sound tracks of a short movie, the first alone in a
// movie of its own, and the second as a sound file to lay under it.
struct PairFiles {
  std::string name;
  fs::path twoTracks;
  fs::path firstOnly;
  fs::path second;
};

const std::vector<PairFiles>& pairFiles() {
  static testing::ScratchDir* folder = new testing::ScratchDir();
  static std::mutex lock;
  static std::vector<PairFiles> made;
  std::lock_guard guard(lock);
  if (!made.empty()) return made;
  int n = 0;
  for (const auto& pair : testing::loudPairs(kSeconds)) {
    const fs::path dir = folder->path() / std::to_string(n++);
    fs::create_directories(dir);
    testing::writeRawSound(dir / "first.raw", pair.first);
    testing::writeRawSound(dir / "second.raw", pair.second);
    const std::string picture = "-f lavfi -i testsrc2=size=160x120:rate=30 ";
    const std::string first = "-f f32le -ar 48000 -ac 2 -i '" + (dir / "first.raw").string() + "' ";
    const std::string second = "-f f32le -ar 48000 -ac 2 -i '" + (dir / "second.raw").string() + "' ";
    const std::string video = "-c:v libx264 -preset ultrafast -pix_fmt yuv420p -c:a pcm_f32le ";
    PairFiles files{pair.name, dir / "both.mov", dir / "first.mov", dir / "second.wav"};
    EXPECT_TRUE(testing::runFfmpeg(picture + first + second + "-t " + std::to_string(kSeconds) +
                                   " -map 0:v -map 1:a -map 2:a " + video + "'" + files.twoTracks.string() + "'"));
    EXPECT_TRUE(testing::runFfmpeg(picture + first + "-t " + std::to_string(kSeconds) + " -map 0:v -map 1:a " + video +
                                   "'" + files.firstOnly.string() + "'"));
    EXPECT_TRUE(testing::runFfmpeg(second + "-c:a pcm_f32le '" + files.second.string() + "'"));
    made.push_back(std::move(files));
  }
  return made;
}

// Still loud: turned down where it goes over, not all over.
void expectAtOrBelowFullScaleAndLoud(const fs::path& file) {
  const double peak = testing::maxVolume(file, 0);
  EXPECT_LE(peak, -0.1);
  EXPECT_GT(peak, -4.5);
}

// Exports each pair's movie (or its first track with the second laid under it as music) with the
// given preset and extra parameters, and checks what a player decodes of it.
void exportEachPair(const std::string& preset, const std::string& extension, const json& extra, bool asMusic) {
  testing::ScratchDir dir;
  int n = 0;
  for (const auto& files : pairFiles()) {
    SCOPED_TRACE(files.name);
    testing::ExportEvents events;
    const std::string job = "mix" + std::to_string(n++);
    const fs::path output = dir.path() / (job + extension);
    json params = {{"job_id", job},
                   {"input_path", (asMusic ? files.firstOnly : files.twoTracks).string()},
                   {"output_path", output.string()},
                   {"container", "mp4"},
                   {"preset", preset}};
    if (asMusic) {
      params["edits"] = testing::edits({{"music",
                                         {{"path", files.second.string()},
                                          {"volume", 1.0},
                                          {"fade_in", 0},
                                          {"fade_out", 0},
                                          {"repeat", true},
                                          {"offset", 0}}}});
    }
    params.update(extra);
    ASSERT_EQ(testing::invoke("export_video", params), R"({"ok":true,"result":null})");
    const auto ended = events.ended(job);
    ASSERT_FALSE(ended.empty());
    ASSERT_EQ(ended.back()["event"], "export_finished") << ended.back().dump();
    expectAtOrBelowFullScaleAndLoud(output);
  }
}

TEST(MixedSoundPeaks, AnExportOfTwoSoundTracks) {
  exportEachPair("1080p", ".mp4", json::object(), false);
}

TEST(MixedSoundPeaks, AnExportOfSoundAlone) {
  exportEachPair("audio_only", ".m4a", json::object(), false);
}

TEST(MixedSoundPeaks, AnExportToASizeTargetAtItsLowestSoundRate) {
  exportEachPair("1080p", ".mp4", {{"target", {{"video_kbps", 300}, {"audio_kbps", 64}, {"max_height", 120}}}}, false);
}

TEST(MixedSoundPeaks, AnExportWithMusicLaidUnderALoudTrack) {
  exportEachPair("1080p", ".mp4", json::object(), true);
}

}  // namespace
}  // namespace kovane::native
