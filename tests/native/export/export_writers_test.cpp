// Every way an export writes its file, each with one real encode of a 2 s clip: the movie presets,
// sound alone, ProRes 4444, GIFs, size targets and the passthrough copy of kept parts.

#include <filesystem>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "native/export/export_support.h"
#include "native/media_probe.h"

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
  EXPECT_EQ(progress, (std::vector<double>{0, 5.0 / 15, 10.0 / 15, 1}));
  const json probe = testing::probeMedia(output.string(), "-count_frames");
  EXPECT_EQ(probe["streams"][0]["nb_read_frames"], "15");
  const std::string head = testing::shell("head -c 2048 '" + output.string() + "' | strings");
  EXPECT_NE(head.find("NETSCAPE2.0"), std::string::npos);  // the loop block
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

}  // namespace
}  // namespace kovane::native
