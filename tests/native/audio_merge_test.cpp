// Merging a recording's sound tracks into one, in place, the pictures carried over unchanged.

#include <filesystem>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "native/invoke_support.h"
#include "native/media_fixtures.h"
#include "native/media_probe.h"

namespace kovane::native {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// A 2 s movie with `tracks` sine tones (440 Hz, 880 Hz, ...) as separate sound tracks.
fs::path movieWithTracks(const fs::path& dir, const std::string& name, int tracks) {
  std::string args = "-f lavfi -i testsrc2=size=128x96:rate=25";
  std::string maps = "-map 0:v";
  for (int i = 0; i < tracks; ++i) {
    args += " -f lavfi -i sine=frequency=" + std::to_string(440 * (i + 1)) + ":sample_rate=44100";
    maps += " -map " + std::to_string(i + 1) + ":a";
  }
  const fs::path path = dir / name;
  EXPECT_TRUE(
      testing::runFfmpeg(args + " " + maps + " -t 2 -c:v libx264 -preset ultrafast -c:a aac '" + path.string() + "'"));
  return path;
}

// The mean loudness in dB of the movie's first sound track after `filter`; -1000 when unread.
double meanVolume(const fs::path& movie, const std::string& filter) {
  const std::string out = testing::shell("ffmpeg -hide_banner -nostats -i '" + movie.string() + "' -map 0:a:0 -af '" +
                                         filter + ",volumedetect' -f null - 2>&1");
  const auto at = out.find("mean_volume: ");
  return at == std::string::npos ? -1000.0 : std::stod(out.substr(at + 13));
}

int entriesIn(const fs::path& dir) {
  int n = 0;
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator(dir)) ++n;
  return n;
}

int streamsOf(const json& probe, const std::string& type) {
  int n = 0;
  for (const auto& s : probe["streams"]) n += s["codec_type"] == type ? 1 : 0;
  return n;
}

TEST(AudioMerge, MixesTwoTracksIntoOneAndKeepsThePictures) {
  testing::ScratchDir dir;
  const fs::path movie = movieWithTracks(dir.path(), "Clip.mp4", 2);
  // Another recording of the library whose name looks like a working name: it is the user's.
  const fs::path lookalike = dir.path() / "Clip.merging.mp4";
  testing::shell("echo user > '" + lookalike.string() + "'");
  const json before = testing::probeMedia(movie.string(), "-count_packets");

  const std::string reply = testing::invoke("merge_audio_tracks", json{{"path", movie.string()}});
  EXPECT_EQ(reply, json({{"ok", true}, {"result", {{"path", movie.string()}}}}).dump());

  const json after = testing::probeMedia(movie.string(), "-count_packets");
  ASSERT_FALSE(after.is_null());
  EXPECT_EQ(streamsOf(after, "audio"), 1);
  EXPECT_EQ(streamsOf(after, "video"), 1);
  for (const auto& s : after["streams"]) {
    if (s["codec_type"] == "audio") {
      EXPECT_EQ(s["codec_name"], "aac");
      EXPECT_EQ(s["sample_rate"], "48000");
      EXPECT_EQ(s["channels"], 2);
    } else {
      EXPECT_EQ(s["codec_name"], "h264");
      EXPECT_EQ(s["nb_read_packets"], before["streams"][0]["nb_read_packets"]);  // every picture, untouched
    }
  }
  EXPECT_NEAR(testing::probedDuration(after), 2.0, 0.2);
  EXPECT_EQ(testing::shell("cat '" + lookalike.string() + "'"), "user\n");
  EXPECT_EQ(entriesIn(dir.path()), 2);  // the movie and the look-alike: no working file left
  // Both tones are in the one track: each is still loud once the other is filtered away.
  EXPECT_GT(meanVolume(movie, "highpass=f=700,highpass=f=700,highpass=f=700,highpass=f=700"), -45.0);
  EXPECT_GT(meanVolume(movie, "lowpass=f=600,lowpass=f=600,lowpass=f=600,lowpass=f=600"), -45.0);
}

TEST(AudioMerge, LeavesAFileWithFewerTracksUntouched) {
  testing::ScratchDir dir;
  for (int tracks : {0, 1}) {
    SCOPED_TRACE(tracks);
    const fs::path movie = movieWithTracks(dir.path(), "t" + std::to_string(tracks) + ".mov", tracks);
    const auto size = fs::file_size(movie);
    const auto written = fs::last_write_time(movie);
    EXPECT_EQ(testing::errorMessage(testing::invoke("merge_audio_tracks", json{{"path", movie.string()}})), "");
    EXPECT_EQ(fs::file_size(movie), size);
    EXPECT_EQ(fs::last_write_time(movie), written);
  }
  EXPECT_EQ(entriesIn(dir.path()), 2);  // no working file was made
  EXPECT_EQ(
      testing::errorMessage(testing::invoke("merge_audio_tracks", json{{"path", (dir.path() / "none.mp4").string()}})),
      "File does not exist");
}

}  // namespace
}  // namespace kovane::native
