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

// The merge of a finished recording's tracks sums them as they are: no limiter bends or turns down
// the sum, and it is written as AAC, not PCM.
TEST(AudioMerge, SumsTheTracksWithoutALimiterIntoAac) {
  struct Case {
    const char* name;
    const char* first;
    const char* second;
    double lowestDb;  // of the merged track's peak
    double highestDb;
  };
  const Case cases[] = {
      // Past full scale: a limiter would hold it under -0.1 dBFS.
      {"two full-scale tones", "sin(2*PI*440*t)|sin(2*PI*440*t)", "sin(2*PI*300*t)|sin(2*PI*300*t)", 4, 7},
      // In step, summing to 0.9 (-0.92 dBFS, and the encoder's few tenths); the soft limiter would bend it
      // to 0.833 (-1.59 dBFS).
      {"two tones in step", "0.45*sin(2*PI*440*t)|0.45*sin(2*PI*440*t)", "0.45*sin(2*PI*440*t)|0.45*sin(2*PI*440*t)",
       -1.3, -0.4},
  };
  testing::ScratchDir dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path movie = dir.path() / "Loud.mov";
    fs::remove(movie);
    ASSERT_TRUE(testing::runFfmpeg("-f lavfi -i testsrc2=size=128x96:rate=25 -f lavfi -i 'aevalsrc=" +
                                   std::string(c.first) + ":s=48000' -f lavfi -i 'aevalsrc=" + c.second +
                                   ":s=48000' -map 0:v -map 1:a -map 2:a -t 2 -c:v libx264 -preset ultrafast -c:a "
                                   "pcm_f32le '" +
                                   movie.string() + "'"));
    ASSERT_EQ(testing::errorMessage(testing::invoke("merge_audio_tracks", json{{"path", movie.string()}})), "");
    const json after = testing::probeMedia(movie.string());
    ASSERT_EQ(streamsOf(after, "audio"), 1);
    for (const auto& s : after["streams"]) {
      if (s["codec_type"] == "audio") EXPECT_EQ(s["codec_name"], "aac");
    }
    EXPECT_NEAR(testing::probedDuration(after), 2.0, 0.1);
    const double peak = testing::maxVolume(movie, 0);
    EXPECT_GE(peak, c.lowestDb);
    EXPECT_LE(peak, c.highestDb);
  }
}

// Fragments that disagree about time made the merge fail with "non monotonically increasing dts":
// the pictures are copied with times that rise and the sound is placed by its own timestamps.
TEST(AudioMerge, MergesACaptureWhoseTimesStepBack) {
  testing::ScratchDir dir;
  const fs::path capture = dir.path() / "capture.mp4";
  ASSERT_TRUE(testing::writeCaptureWhoseTimesStepBack(capture));
  const json before = testing::probeMedia(capture.string(), "-count_packets");

  EXPECT_EQ(testing::errorMessage(testing::invoke("merge_audio_tracks", json{{"path", capture.string()}})), "");

  const json after = testing::probeMedia(capture.string(), "-count_packets");
  ASSERT_FALSE(after.is_null());
  EXPECT_EQ(streamsOf(after, "audio"), 1);
  EXPECT_EQ(after["streams"][0]["nb_read_packets"], before["streams"][0]["nb_read_packets"]);
  EXPECT_NEAR(testing::probedDuration(after), 4.0, 0.2);
  EXPECT_GT(meanVolume(capture, "highpass=f=600,highpass=f=600,highpass=f=600,highpass=f=600"), -45.0);
  EXPECT_GT(meanVolume(capture, "lowpass=f=500,lowpass=f=500,lowpass=f=500,lowpass=f=500"), -45.0);
}

// The sizes of one sound stream's packets, in order: equal sizes mean its packets were kept.
std::string packetSizes(const fs::path& movie, int stream) {
  return testing::shell("ffprobe -v error -select_streams a:" + std::to_string(stream) +
                        " -show_entries packet=size -of csv=p=0 '" + movie.string() + "'");
}

// A track of digital silence (a microphone left off, a computer on which nothing played) adds
// nothing: the track that sounds is kept as it was, without being encoded again.
TEST(AudioMerge, KeepsTheOneTrackThatSoundsAsItIs) {
  struct Case {
    const char* name;
    bool first_sounds;
    bool second_sounds;
    int kept;
  };
  const Case cases[] = {
      {"tone and silence", true, false, 0},
      {"silence and tone", false, true, 1},
      {"silence only", false, false, 0},
  };
  testing::ScratchDir dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path movie = dir.path() / "take.mp4";
    fs::remove(movie);
    auto track = [](bool sounds, int frequency) {
      return sounds ? " -f lavfi -i sine=frequency=" + std::to_string(frequency) + ":sample_rate=48000"
                    : std::string(" -f lavfi -i anullsrc=channel_layout=stereo:sample_rate=48000");
    };
    ASSERT_TRUE(testing::runFfmpeg(
        "-f lavfi -i testsrc2=size=128x96:rate=25" + track(c.first_sounds, 440) + track(c.second_sounds, 660) +
        " -map 0:v -map 1:a -map 2:a -t 2 -c:v libx264 -preset ultrafast -c:a aac '" + movie.string() + "'"));
    const std::string before = packetSizes(movie, c.kept);
    EXPECT_EQ(testing::errorMessage(testing::invoke("merge_audio_tracks", json{{"path", movie.string()}})), "");
    const json after = testing::probeMedia(movie.string());
    ASSERT_FALSE(after.is_null());
    EXPECT_EQ(streamsOf(after, "audio"), 1);
    EXPECT_EQ(streamsOf(after, "video"), 1);
    EXPECT_EQ(packetSizes(movie, 0), before);
  }
}

// A MOV under a ".mp4" name stays a MOV.
TEST(AudioMerge, KeepsTheContainerTheFileIs) {
  testing::ScratchDir dir;
  const fs::path movie = movieWithTracks(dir.path(), "take.mov", 2);
  const fs::path misnamed = dir.path() / "take.mp4";
  fs::rename(movie, misnamed);
  EXPECT_EQ(testing::errorMessage(testing::invoke("merge_audio_tracks", json{{"path", misnamed.string()}})), "");
  const json after = testing::probeMedia(misnamed.string());
  ASSERT_FALSE(after.is_null());
  EXPECT_EQ(streamsOf(after, "audio"), 1);
  EXPECT_EQ(after["format"]["tags"]["major_brand"], "qt  ");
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
