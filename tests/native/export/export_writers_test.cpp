// Every way an export writes its file, each with one real encode of a 2 s clip: the movie presets,
// sound alone, ProRes 4444, GIFs, size targets and the passthrough copy of kept parts.

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "native/export/export_support.h"
#include "native/media_probe.h"
#include "platform/ffmpeg/FrameConverter.h"
#include "platform/ffmpeg/MovieWriter.h"

namespace kovane::native {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

json exportParams(const std::string& jobId, const fs::path& output, const std::string& preset, json extra = {}) {
  json p = {{"job_id", jobId},
            {"input_path", testing::clip("tone.mp4").string()},
            {"output_path", output.string()},
            {"container", "mp4"},
            {"preset", preset}};
  if (extra.is_object()) p.update(extra);
  return p;
}

const json* streamOf(const json& probe, const std::string& type) {
  for (const auto& s : probe["streams"]) {
    if (s["codec_type"] == type) return &s;
  }
  return nullptr;
}

TEST(ExportWriters, EachPresetWritesItsFormat) {
  struct Case {
    const char* preset;
    const char* file;
    json extra;
    const char* video;  // codec, or "" for none
    int width;
    int height;
    const char* audio;
    const char* format;  // what ffprobe names the container
  };
  const Case cases[] = {
      {"small", "small.mp4", {}, "h264", 320, 240, "aac", "mov,mp4,m4a,3gp,3g2,mj2"},
      {"1080p", "hd.mov", {{"container", "mov"}}, "h264", 320, 240, "aac", "mov,mp4,m4a,3gp,3g2,mj2"},
      {"high_quality",
       "hq.mp4",
       {{"edits", testing::edits({{"crop", {{"x", 0}, {"y", 0}, {"width", 0.5}, {"height", 0.5}}}})}},
       "h264",
       160,
       120,
       "aac",
       "mov,mp4,m4a,3gp,3g2,mj2"},
      {"audio_only", "voice.m4a", {}, "", 0, 0, "aac", "mov,mp4,m4a,3gp,3g2,mj2"},
      {"prores4444", "alpha.mov", {}, "prores", 320, 240, "pcm_s24le", "mov,mp4,m4a,3gp,3g2,mj2"},
      {"gif", "loop.gif", {{"gif_fps", 10}, {"gif_max_width", 480}}, "gif", 320, 240, "", "gif"},
      {"1080p",
       "target.mp4",
       {{"target", {{"video_kbps", 300}, {"audio_kbps", 64}, {"max_height", 120}}}},
       "h264",
       160,
       120,
       "aac",
       "mov,mp4,m4a,3gp,3g2,mj2"},
      {"passthrough",
       "copy.mp4",
       {{"mute", true}, {"trim_start_seconds", 0.5}},
       "h264",
       320,
       240,
       "",
       "mov,mp4,m4a,3gp,3g2,mj2"},
  };
  testing::ScratchDir dir;
  testing::ExportEvents events;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    const fs::path output = dir.path() / c.file;
    ASSERT_EQ(testing::invoke("export_video", exportParams(c.file, output, c.preset, c.extra)),
              R"({"ok":true,"result":null})");
    const auto ended = events.ended(c.file);
    ASSERT_FALSE(ended.empty());
    ASSERT_EQ(ended.back()["event"], "export_finished") << ended.back().dump();
    EXPECT_EQ(ended.back()["data"]["file_size"], fs::file_size(output));
    ASSERT_GE(ended.size(), 2u);
    EXPECT_EQ(ended[ended.size() - 2]["data"]["progress"], 1.0);
    const json probe = testing::probeMedia(output.string());
    ASSERT_FALSE(probe.is_null());
    EXPECT_EQ(probe["format"]["format_name"], c.format);
    const json* video = streamOf(probe, "video");
    ASSERT_EQ(video != nullptr, std::string(c.video) != "");
    if (video != nullptr) {
      EXPECT_EQ((*video)["codec_name"], c.video);
      EXPECT_EQ((*video)["width"], c.width);
      EXPECT_EQ((*video)["height"], c.height);
    }
    const json* audio = streamOf(probe, "audio");
    ASSERT_EQ(audio != nullptr, std::string(c.audio) != "");
    if (audio != nullptr) EXPECT_EQ((*audio)["codec_name"], c.audio);
  }
  // Nothing but the outputs: every working file was published.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), std::ssize(cases));
}

TEST(ExportWriters, EditsAndSizeTargetsShapeTheFile) {
  testing::ScratchDir dir;
  testing::ExportEvents events;
  // 2 s, cut 0.5-1 s and twice as fast over 1-2 s: 1 s left.
  const json edits = testing::edits(
      {{"cuts", {{{"start", 0.5}, {"end", 1}}}}, {"speed_regions", {{{"start", 1}, {"end", 2}, {"speed", 2}}}}});
  const fs::path edited = dir.path() / "edited.mp4";
  ASSERT_EQ(testing::invoke("export_video", exportParams("edited", edited, "1080p", {{"edits", edits}})),
            R"({"ok":true,"result":null})");
  const fs::path target = dir.path() / "target.mp4";
  const json plan = {{"video_kbps", 400}, {"audio_kbps", 64}, {"max_height", 720}};
  ASSERT_EQ(testing::invoke("export_video", exportParams("target", target, "1080p", {{"target", plan}})),
            R"({"ok":true,"result":null})");
  ASSERT_EQ(events.ended("edited").back()["event"], "export_finished");
  ASSERT_EQ(events.ended("target").back()["event"], "export_finished");

  const json probe = testing::probeMedia(edited.string());
  EXPECT_NEAR(testing::probedDuration(probe), 1.0, 0.1);
  EXPECT_EQ(probe["streams"][0]["profile"], "High");
  EXPECT_EQ(probe["streams"][1]["codec_name"], "aac");
  // 2 s at 464 kbit/s is 116 kB; the rate ceiling keeps the file near it.
  EXPECT_LE(fs::file_size(target), 116000 * 1.1);
  // Progress never goes back and stays below 1 until the end.
  double last = -1;
  for (const auto& e : events.of("target")) {
    if (e["event"] != "export_progress") continue;
    const double p = e["data"]["progress"];
    EXPECT_GE(p, last);
    last = p;
  }
  EXPECT_EQ(last, 1.0);
}

TEST(ExportWriters, MusicAloneMakesSoundAndATransparentFrameKeepsItsAlpha) {
  testing::ScratchDir dir;
  testing::ExportEvents events;
  const json music = {{"path", testing::clip("voice.m4a").string()},
                      {"volume", 0.8},
                      {"fade_in", 0},
                      {"fade_out", 0},
                      {"repeat", true},
                      {"offset", 0}};
  const json transparent = {
      {"background", {{"kind", "transparent"}}}, {"padding", 0.1}, {"radius", 0.1}, {"shadow", 0}};
  struct Case {
    const char* job;
    const char* file;
    json extra;
  };
  const Case cases[] = {
      {"sound", "music.m4a", {{"preset", "audio_only"}, {"edits", testing::edits({{"music", music}})}}},
      {"alpha", "alpha.mov", {{"preset", "prores4444"}, {"edits", testing::edits({{"frame", transparent}})}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.job);
    const fs::path output = dir.path() / c.file;
    json params = exportParams(c.job, output, "1080p", c.extra);
    params["input_path"] = testing::clip("upright.mp4").string();  // a second of picture, no sound
    ASSERT_EQ(testing::invoke("export_video", params), R"({"ok":true,"result":null})");
    ASSERT_EQ(events.ended(c.job).back()["event"], "export_finished");
  }
  const json sound = testing::probeMedia((dir.path() / "music.m4a").string());
  EXPECT_NEAR(testing::probedDuration(sound), 1.0, 0.05);  // the recording's length, the music under it
  const json alpha = testing::probeMedia((dir.path() / "alpha.mov").string());
  EXPECT_EQ(alpha["streams"][0]["pix_fmt"], "yuva444p12le");
  // The corners outside the rounded picture are see-through.
  const std::string corner = testing::shell(
      "ffmpeg -nostdin -loglevel error -i '" + (dir.path() / "alpha.mov").string() +
      "' -frames:v 1 -vf alphaextract,crop=4:4:0:0,format=gray -f rawvideo - | od -An -tu1 | tr -s ' ' | head -c 8");
  EXPECT_EQ(corner, " 0 0 0 0");
}

TEST(ExportWriters, AGifOfTheEditedLengthLoopsWithItsFramesAndProgress) {
  testing::ScratchDir dir;
  testing::ExportEvents events;
  const fs::path output = dir.path() / "cut.gif";
  // 2 s with 0.5 s cut: 1.5 s at 10 frames a second.
  ASSERT_EQ(testing::invoke(
                "export_video",
                exportParams("gif", output, "gif",
                             {{"gif_fps", 10}, {"edits", testing::edits({{"cuts", {{{"start", 0.5}, {"end", 1}}}}})}})),
            R"({"ok":true,"result":null})");
  const auto ended = events.ended("gif");
  ASSERT_EQ(ended.back()["event"], "export_finished");
  std::vector<double> progress;
  for (const auto& e : ended) {
    if (e["event"] == "export_progress") progress.push_back(e["data"]["progress"]);
  }
  // From 0, at every fifth of the 15 frames in each pass (the palette's pass holds two thirds,
  // the writing the rest), then 1 from the job's ending.
  const std::vector<double> expected = {
      0, 2.0 / 3 * 5 / 15, 2.0 / 3 * 10 / 15, 2.0 / 3, 2.0 / 3 + 1.0 / 3 * 5 / 15, 2.0 / 3 + 1.0 / 3 * 10 / 15, 1};
  ASSERT_EQ(progress.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_NEAR(progress[i], expected[i], 1e-12) << i;
  const json probe = testing::probeMedia(output.string(), "-count_frames");
  EXPECT_EQ(probe["streams"][0]["nb_read_frames"], "15");
  const std::string head = testing::shell("head -c 2048 '" + output.string() + "' | strings");
  EXPECT_NE(head.find("NETSCAPE2.0"), std::string::npos);  // the loop block
}

TEST(ExportWriters, AGifKeepsAnOddSizeWithinItsCaps) {
  testing::ScratchDir dir;
  const fs::path odd = dir.path() / "odd.mp4";
  // An odd width and height, as a window's area can be: 4:4:4 so the encoder takes them.
  ASSERT_TRUE(testing::runFfmpeg(
      "-f lavfi -i testsrc2=size=1000x600:rate=10 -t 1 -vf scale=1001:601 -c:v libx264 -preset ultrafast "
      "-pix_fmt yuv444p '" +
      odd.string() + "'"));
  testing::ExportEvents events;
  struct Case {
    const char* job;
    int maxWidth;
    int width;
    int height;
  };
  const Case cases[] = {{"odd-whole", 1280, 1001, 601}, {"odd-scaled", 480, 480, 288}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.job);
    const fs::path output = dir.path() / (std::string(c.job) + ".gif");
    json params = exportParams(c.job, output, "gif", {{"gif_max_width", c.maxWidth}});
    params["input_path"] = odd.string();
    ASSERT_EQ(testing::invoke("export_video", params), R"({"ok":true,"result":null})");
    ASSERT_EQ(events.ended(c.job).back()["event"], "export_finished") << events.ended(c.job).back().dump();
    const json probe = testing::probeMedia(output.string());
    ASSERT_FALSE(probe.is_null());
    EXPECT_EQ(probe["streams"][0]["width"], c.width);
    EXPECT_EQ(probe["streams"][0]["height"], c.height);
  }
}

TEST(ExportWriters, ACopyKeepsTheKeptPartsOnly) {
  testing::ScratchDir dir;
  testing::ExportEvents events;
  const fs::path output = dir.path() / "parts.mp4";
  // The clip has a key frame every half second, so the parts start on their own key frames.
  ASSERT_EQ(testing::invoke("export_video",
                            exportParams("parts", output, "passthrough",
                                         {{"trim_end_seconds", 1.5},
                                          {"edits", testing::edits({{"cuts", {{{"start", 0.5}, {"end", 1}}}}})}})),
            R"({"ok":true,"result":null})");
  ASSERT_EQ(events.ended("parts").back()["event"], "export_finished");
  const json probe = testing::probeMedia(output.string());
  EXPECT_NEAR(testing::probedDuration(probe), 1.0, 0.05);
  const json* video = streamOf(probe, "video");
  ASSERT_NE(video, nullptr);
  EXPECT_EQ((*video)["codec_name"], "h264");  // copied, not re-encoded: the source's profile stays
  EXPECT_EQ((*video)["profile"], "Constrained Baseline");
}

// The grey level of the picture shown at `seconds`, as ffmpeg decodes it, 32 x 24 pixels; empty
// when it cannot be decoded.
std::string pictureAt(const fs::path& file, double seconds) {
  return testing::shell("ffmpeg -v error -nostdin -ss " + std::to_string(seconds) + " -i '" + file.string() +
                        "' -frames:v 1 -vf scale=32:24,format=gray -f rawvideo - 2>/dev/null");
}

// How far two grey pictures are apart: the mean of their pixels' differences.
double pictureDistance(const std::string& a, const std::string& b) {
  if (a.size() != b.size() || a.empty()) return 255;
  double sum = 0;
  for (std::size_t i = 0; i < a.size(); ++i) {
    sum += std::abs(static_cast<int>(static_cast<unsigned char>(a[i])) - static_cast<unsigned char>(b[i]));
  }
  return sum / static_cast<double>(a.size());
}

TEST(ExportWriters, AStillScreenExportsAtTheRateItWasRecordedAt) {
  testing::ScratchDir dir;
  // As the capture writes a screen that does not change: a picture at 0, 1 and 2 s on the grid of
  // 30 a second, the recording 3 s long.
  const fs::path still = dir.path() / "still.mp4";
  {
    ffmpeg::MovieSettings settings;
    settings.path = still;
    settings.width = 320;
    settings.height = 240;
    settings.fps = 30;
    settings.bitrate = 500'000;
    settings.fragmented = true;
    settings.frameGrid = true;
    auto writer = ffmpeg::MovieWriter::open(settings);
    ASSERT_TRUE(writer) << writer.error().message;
    for (int second = 0; second < 3; ++second) {
      ffmpeg::FramePtr frame = ffmpeg::allocateFrame(ffmpeg::PixelLayout::bgra, 320, 240);
      for (int y = 0; y < 240; ++y) {
        std::uint8_t* row =
            ffmpeg::planeData(frame.get(), 0) + static_cast<std::ptrdiff_t>(y) * ffmpeg::planeStride(frame.get(), 0);
        for (int x = 0; x < 320 * 4; ++x) row[x] = static_cast<std::uint8_t>(x / 4 + y);
      }
      ASSERT_TRUE((*writer)->writeVideo(frame.get(), second * 1'000'000LL));
    }
    ASSERT_TRUE((*writer)->finish(3'000'000));
  }
  const json source = testing::probeMedia(still.string());
  ASSERT_NE(streamOf(source, "video"), nullptr);
  EXPECT_EQ((*streamOf(source, "video"))["time_base"], "1/30");

  struct Case {
    const char* name;
    json edits;
    // A zoom draws on every frame of the rate; without edits each picture is written once, for as
    // long as it stands, at its own time on a track timed as finely as a recording's.
    const char* frames;
    const char* timeBase;
  };
  const Case cases[] = {
      {"zoomed",
       testing::edits({{"zooms",
                        {{{"start", 0.5},
                          {"end", 2.5},
                          {"rect", {{"x", 0}, {"y", 0}, {"width", 0.5}, {"height", 0.5}}},
                          {"easing", "linear"}}}}}),
       "90", "1/30"},
      // 0, 1 and 2 s, and the last one again on the last four frames of the rate, so that it stands
      // to the end however early the encoder decodes it.
      {"plain", nullptr, "7", "1/30000"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testing::ExportEvents events;
    const fs::path output = dir.path() / (std::string(c.name) + ".mp4");
    json params = exportParams(c.name, output, "1080p");
    if (!c.edits.is_null()) params["edits"] = c.edits;
    params["input_path"] = still.string();
    ASSERT_EQ(testing::invoke("export_video", params), R"({"ok":true,"result":null})");
    const auto ended = events.ended(c.name);
    ASSERT_EQ(ended.back()["event"], "export_finished") << ended.back().dump();
    const json probe = testing::probeMedia(output.string(), "-count_frames");
    const json* video = streamOf(probe, "video");
    ASSERT_NE(video, nullptr);
    EXPECT_EQ((*video)["time_base"], c.timeBase);
    EXPECT_EQ((*video)["nb_read_frames"], c.frames);
    // The library reads the rate it was made at from the grid.
    const json facts = json::parse(testing::invoke("probe_media", {{"path", output.string()}}));
    EXPECT_EQ(facts["result"]["fps"], 30.0) << facts.dump();
    // The last picture stands to the end of the recording, in the movie and in its video track.
    EXPECT_NEAR(testing::probedDuration(probe), 3.0, 0.04);
    EXPECT_NEAR(std::stod((*video)["duration"].get<std::string>()), 3.0, 0.04);
  }
}

TEST(ExportWriters, TwoLoudSoundTracksMeetWithoutClipping) {
  testing::ScratchDir dir;
  // A microphone and a system-sound track, each a full-scale tone: their sum is twice full scale.
  const fs::path loud = dir.path() / "loud.mov";
  ASSERT_TRUE(
      testing::runFfmpeg("-f lavfi -i testsrc2=size=320x240:rate=30 -f lavfi -i 'aevalsrc=sin(2*PI*440*t):s=48000' "
                         "-f lavfi -i 'aevalsrc=sin(2*PI*300*t):s=48000' -t 2 -map 0:v -map 1:a -map 2:a -c:v libx264 "
                         "-preset ultrafast -pix_fmt yuv420p -c:a pcm_f32le '" +
                         loud.string() + "'"));
  testing::ExportEvents events;
  const fs::path output = dir.path() / "mixed.mp4";
  json params = exportParams("loud", output, "1080p");
  params["input_path"] = loud.string();
  ASSERT_EQ(testing::invoke("export_video", params), R"({"ok":true,"result":null})");
  ASSERT_EQ(events.ended("loud").back()["event"], "export_finished");
  // What a player decodes stays below full scale.
  EXPECT_LE(testing::maxVolume(output, 0), -0.1);
  // Still loud: the limiter turns the sum down to its ceiling, not further.
  EXPECT_GT(testing::maxVolume(output, 0), -4);
}

// Folded sound (music laid in, a project, two sound tracks summed) passes every sample through the
// soft limiter; one sound track alone passes as it is. Read from ProRes exports, whose 24-bit PCM
// keeps the samples the writer was given: a peak of 1.0 leaves as about 0.86225 (-1.287 dBFS), and
// a peak under the knee as it was.
TEST(ExportWriters, FoldedSoundGoesThroughTheSoftLimiter) {
  testing::ScratchDir dir;
  const auto movie = [&](const std::string& name, double amplitude, int tracks) {
    const fs::path path = dir.path() / name;
    std::string args = "-f lavfi -i testsrc2=size=160x120:rate=30 -f lavfi -i 'aevalsrc=" + std::to_string(amplitude) +
                       "*sin(2*PI*440*t):s=48000' -t 1 -map 0:v";
    for (int i = 0; i < tracks; ++i) args += " -map 1:a";
    EXPECT_TRUE(testing::runFfmpeg(args + " -c:v libx264 -preset ultrafast -pix_fmt yuv420p -c:a pcm_f32le '" +
                                   path.string() + "'"));
    return path;
  };
  const auto musicOf = [&](const std::string& name, double amplitude) {
    const fs::path path = dir.path() / name;
    EXPECT_TRUE(testing::runFfmpeg("-f lavfi -i 'aevalsrc=" + std::to_string(amplitude) +
                                   "*sin(2*PI*440*t):s=48000' -t 1 -c:a pcm_f32le '" + path.string() + "'"));
    return json{{"path", path.string()}, {"volume", 1.0},  {"fade_in", 0},
                {"fade_out", 0},         {"repeat", true}, {"offset", 0}};
  };
  const double bent = 20 * std::log10(0.86225);  // 1.0 through the soft limiter
  struct Case {
    const char* name;
    std::string method;
    json params;
    double peakDb;
  };
  const Case cases[] = {
      {"a full-scale track alone", "export_video", {{"input_path", movie("full.mov", 1.0, 1).string()}}, 0.0},
      {"two tracks at half scale, summed to full scale",
       "export_video",
       {{"input_path", movie("two.mov", 0.5, 2).string()}},
       bent},
      {"a track and music at half scale",
       "export_video",
       {{"input_path", movie("half.mov", 0.5, 1).string()},
        {"edits", testing::edits({{"music", musicOf("half.wav", 0.5)}})}},
       bent},
      {"a track and music under the knee",
       "export_video",
       {{"input_path", movie("quiet.mov", 0.3, 1).string()},
        {"edits", testing::edits({{"music", musicOf("quiet.wav", 0.3)}})}},
       20 * std::log10(0.6)},
      {"a project of one full-scale clip",
       "export_sequence",
       {{"clips",
         {{{"kind", "recording"},
           {"input_path", (dir.path() / "full.mov").string()},
           {"mute", false},
           {"edits", testing::edits()}}}}},
       bent},
  };
  testing::ExportEvents events;
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string job = "folded" + std::to_string(n++);
    const fs::path output = dir.path() / (job + ".mov");
    json params = {{"job_id", job}, {"output_path", output.string()}, {"container", "mov"}, {"preset", "prores4444"}};
    params.update(c.params);
    ASSERT_EQ(testing::invoke(c.method, params), R"({"ok":true,"result":null})");
    ASSERT_EQ(events.ended(job).back()["event"], "export_finished") << events.ended(job).back().dump();
    EXPECT_NEAR(testing::maxVolume(output, 0), c.peakDb, 0.05);
  }
}

// The passthrough copy of `source` without `cuts`, finished, in `dir`.
fs::path copiedWithCuts(const fs::path& source, const fs::path& dir, const std::string& name, const json& cuts,
                        double trimStart = 0) {
  testing::ExportEvents events;
  const fs::path output = dir / (name + ".mp4");
  json params = exportParams(name, output, "passthrough", {{"edits", testing::edits({{"cuts", cuts}})}});
  params["input_path"] = source.string();
  if (trimStart > 0) params["trim_start_seconds"] = trimStart;
  EXPECT_EQ(testing::invoke("export_video", params), R"({"ok":true,"result":null})");
  const auto ended = events.ended(name);
  if (ended.empty()) {
    ADD_FAILURE() << name << " did not end";
  } else {
    EXPECT_EQ(ended.back()["event"], "export_finished") << ended.back().dump();
  }
  return output;
}

TEST(ExportWriters, ACopyWithCutsStartsEveryPartAtItsOwnPicture) {
  const fs::path& source = testing::clip("bframes.mp4");
  const json sourceProbe = testing::probeMedia(source.string());
  ASSERT_NE(streamOf(sourceProbe, "video"), nullptr);
  ASSERT_GT((*streamOf(sourceProbe, "video"))["has_b_frames"].get<int>(), 0);
  struct Case {
    const char* name;
    json cuts;
    double trimStart;
    double length;
    // Output time and the source time whose picture it shows.
    std::vector<std::pair<double, double>> pictures;
  };
  const Case cases[] = {
      {"inner", {{{"start", 3}, {"end", 5.5}}}, 0, 7.5, {{0, 0}, {2.9, 2.9}, {3.0, 5.5}, {3.5, 6.0}, {7.4, 9.9}}},
      {"two",
       {{{"start", 1.2}, {"end", 2.1}}, {{"start", 6.3}, {"end", 8}}},
       0.5,
       6.9,
       {{0, 0.5}, {0.7, 2.1}, {4.9, 8.0}, {6.8, 9.9}}},
      {"on key frames", {{{"start", 2}, {"end", 4}}}, 0, 8, {{1.9, 1.9}, {2.0, 4.0}}},
  };
  testing::ScratchDir dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path output = copiedWithCuts(source, dir.path(), c.name, c.cuts, c.trimStart);
    const json probe = testing::probeMedia(output.string(), "-count_frames");
    EXPECT_NEAR(testing::probedDuration(probe), c.length, 0.05);
    const json* video = streamOf(probe, "video");
    ASSERT_NE(video, nullptr);
    EXPECT_EQ((*video)["nb_read_frames"], std::to_string(static_cast<int>(std::lround(c.length * 30))));
    // Every picture decodes cleanly, with times that only rise.
    EXPECT_EQ(testing::shell("ffmpeg -v error -nostdin -i '" + output.string() + "' -f null - 2>&1"), "");
    for (const auto& [at, from] : c.pictures) {
      SCOPED_TRACE(at);
      const std::string shown = pictureAt(output, at);
      EXPECT_LT(pictureDistance(shown, pictureAt(source, from)), 1.5);
      // The neighbours differ: the picture is the one asked for, not one next to it.
      EXPECT_GT(pictureDistance(shown, pictureAt(source, from + 1.0 / 30)), 2.0);
    }
  }
}

// A copy with cuts encodes the pictures at each cut anew; their times must not meet those of the
// copied pictures after them.
TEST(ExportWriters, ACopyWithCutsOfAMovieTimedInWholePicturesGivesEachPictureItsOwnTime) {
  const fs::path& source = testing::clip("whole-pictures.mp4");
  struct Case {
    const char* name;
    json cuts;
    int pictures;  // of the clip's 299, those not shown in a cut
  };
  const Case cases[] = {
      {"inner", {{{"start", 3}, {"end", 5.5}}}, 299 - 75},
      {"two", {{{"start", 1.2}, {"end", 2.1}}, {{"start", 6.3}, {"end", 8}}}, 299 - 27 - 51},
  };
  testing::ScratchDir dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path output = copiedWithCuts(source, dir.path(), c.name, c.cuts);
    const json probe = testing::probeMedia(output.string(), "-count_frames");
    const json* video = streamOf(probe, "video");
    ASSERT_NE(video, nullptr);
    EXPECT_EQ((*video)["nb_read_frames"], std::to_string(c.pictures));
    // Each decoded picture at its own time: two at one time make a muxer refuse the second.
    EXPECT_EQ(testing::shell("ffmpeg -v error -nostdin -i '" + output.string() +
                             "' -fps_mode passthrough -enc_time_base -1 -f null - 2>&1"),
              "");
  }
}

// The times of the white pictures, and of the clicks as a player decodes them, in seconds.
std::vector<double> flashTimes(const fs::path& movie) {
  const std::string lines =
      testing::shell("ffprobe -v error -f lavfi -i 'movie=" + movie.string() +
                     ",signalstats' -show_entries frame=pts_time:frame_tags=lavfi.signalstats.YAVG -of csv=p=0");
  std::vector<double> times;
  std::istringstream in(lines);
  for (std::string line; std::getline(in, line);) {
    const auto comma = line.find(',');
    if (comma != std::string::npos && std::stod(line.substr(comma + 1)) > 100) times.push_back(std::stod(line));
  }
  return times;
}
std::vector<double> clickTimes(const fs::path& movie) {
  const auto sound = testing::decodedSound(movie);
  std::vector<double> times;
  for (std::ptrdiff_t at = testing::firstLoud(sound, 0, 0.3f); at >= 0;
       at = testing::firstLoud(sound, static_cast<std::size_t>(at) + 24000, 0.3f)) {
    times.push_back(static_cast<double>(at) / 48000);
  }
  return times;
}

// Cut where neither a picture nor a frame of the sound codec begins, every part keeps its sound
// in step with its pictures: each click is heard with its white picture.
TEST(ExportWriters, ACopyWithCutsKeepsEachPartsSoundInStepWithItsPictures) {
  const fs::path& source = testing::clip("marks.mp4");
  testing::ScratchDir dir;
  const json cuts = {{{"start", 1.1}, {"end", 1.73}}, {{"start", 4.02}, {"end", 4.61}}};
  const fs::path output = copiedWithCuts(source, dir.path(), "marks", cuts);

  const auto flashes = flashTimes(output);
  const auto clicks = clickTimes(output);
  const std::vector<double> expected = {0.5, 1.37, 2.87, 3.78, 5.28, 6.78};
  ASSERT_EQ(flashes.size(), expected.size());
  ASSERT_EQ(clicks.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE(expected[i]);
    EXPECT_NEAR(flashes[i], expected[i], 0.02);
    EXPECT_NEAR(clicks[i], flashes[i], 0.005);
  }
}

}  // namespace
}  // namespace kovane::native
