// Where an export puts its pictures in time and its packets in the file: an export whose edits draw
// nothing shows every recorded picture of a variable-rate recording at the time it was recorded,
// and every re-encoded export lays its sound beside the pictures of the same time.

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "native/child_process.h"
#include "native/export/export_support.h"
#include "native/media_probe.h"

namespace kovane::native {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// 2 s of 320x240 whose pictures come in threes within a tenth of a second (at 0, 12 and 24 ms of
// each tenth, on a recording's time scale of 30000 a second), so two of each three fall between
// the same two frames of 30 a second. Each picture is one flat grey, 7 levels from the one before.
const fs::path& unevenClip() {
  static testing::ScratchDir* dir = new testing::ScratchDir();
  static const fs::path path = [] {
    const fs::path p = dir->path() / "uneven.mp4";
    testing::runFfmpeg(
        "-f lavfi -i color=black:size=320x240:rate=30 -t 2 "
        "-vf \"geq=lum='16+mod(N\\,30)*7':cb=128:cr=128,settb=1/30000,setpts='floor(N/3)*3000+mod(N\\,3)*360'\" "
        "-fps_mode passthrough -enc_time_base 1/30000 -video_track_timescale 30000 "
        "-c:v libx264 -preset ultrafast -g 30 -pix_fmt yuv420p '" +
        p.string() + "'");
    return p;
  }();
  return path;
}

struct Shown {
  double time = 0;   // seconds
  double level = 0;  // mean luma of the picture's left half
};

// Each picture the file's video track shows, in order, with one that only repeats the one before
// left out.
std::vector<Shown> shownPictures(const fs::path& file) {
  const std::string log = testing::shell("ffmpeg -nostdin -hide_banner -i '" + file.string() +
                                         "' -map 0:v:0 -vf crop=iw/2:ih:0:0,showinfo -f null - 2>&1");
  const std::regex line(R"(pts_time:\s*(-?[0-9.]+).*?mean:\[(\d+))");
  std::vector<Shown> shown;
  for (auto it = std::sregex_iterator(log.begin(), log.end(), line); it != std::sregex_iterator(); ++it) {
    const Shown picture{std::stod((*it)[1]), std::stod((*it)[2])};
    if (!shown.empty() && std::abs(shown.back().level - picture.level) < 3.5) continue;
    shown.push_back(picture);
  }
  return shown;
}

// A part of the source the export keeps, played `stretch` times as long as recorded.
struct Part {
  double start = 0;
  double end = 0;
  double stretch = 1;
};

// What an export of the kept parts shows: the picture standing at each part's start, then every
// later one of the part, at its time moved and stretched with the part.
std::vector<Shown> expectedPictures(const std::vector<Shown>& source, const std::vector<Part>& kept) {
  std::vector<Shown> expected;
  double offset = 0;
  for (const auto& part : kept) {
    auto first = std::upper_bound(source.begin(), source.end(), part.start + 1e-6,
                                  [](double t, const Shown& s) { return t < s.time; });
    if (first != source.begin() && (expected.empty() || expected.back().level != std::prev(first)->level)) {
      expected.push_back({offset, std::prev(first)->level});
    }
    for (auto it = first; it != source.end() && it->time < part.end - 1e-6; ++it) {
      expected.push_back({offset + (it->time - part.start) * part.stretch, it->level});
    }
    offset += (part.end - part.start) * part.stretch;
  }
  return expected;
}

json exportOf(const std::string& name, const fs::path& input, const fs::path& output, const json& extra = {}) {
  json p = {{"job_id", name},
            {"input_path", input.string()},
            {"output_path", output.string()},
            {"container", "mp4"},
            {"preset", "1080p"}};
  if (extra.is_object()) p.update(extra);
  return p;
}

TEST(ExportTiming, AnExportThatDrawsNothingShowsEveryRecordedPictureAtItsTime) {
  const std::vector<Shown> source = shownPictures(unevenClip());
  ASSERT_EQ(source.size(), 60u);
  ASSERT_NEAR(source[1].time, 0.012, 1e-4);
  struct Case {
    const char* name;
    json extra;
    std::vector<Part> kept;
  };
  const Case cases[] = {
      {"plain", {}, {{0, 2}}},
      {"mov", {{"container", "mov"}}, {{0, 2}}},
      {"trimmed", {{"trim_start_seconds", 0.51}, {"trim_end_seconds", 1.7}}, {{0.51, 1.7}}},
      {"cut", {{"edits", testing::edits({{"cuts", {{{"start", 0.75}, {"end", 1.3}}}}})}}, {{0, 0.75}, {1.3, 2}}},
      {"target", {{"target", {{"video_kbps", 2000}, {"audio_kbps", 64}, {"max_height", 240}}}}, {{0, 2}}},
      {"slowed",
       {{"edits", testing::edits({{"speed_regions", {{{"start", 0.5}, {"end", 1}, {"speed", 0.5}}}}})}},
       {{0, 0.5}, {0.5, 1, 2}, {1, 2}}},
  };
  testing::ScratchDir dir;
  testing::ExportEvents events;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path output = dir.path() / (std::string(c.name) + (c.extra.contains("container") ? ".mov" : ".mp4"));
    ASSERT_EQ(testing::invoke("export_video", exportOf(c.name, unevenClip(), output, c.extra)),
              R"({"ok":true,"result":null})");
    const auto ended = events.ended(c.name);
    ASSERT_EQ(ended.back()["event"], "export_finished") << ended.back().dump();
    const std::vector<Shown> expected = expectedPictures(source, c.kept);
    const std::vector<Shown> shown = shownPictures(output);
    ASSERT_EQ(shown.size(), expected.size());
    for (std::size_t i = 0; i < shown.size(); ++i) {
      SCOPED_TRACE(i);
      EXPECT_NEAR(shown[i].time, expected[i].time, 1e-4);
      EXPECT_NEAR(shown[i].level, expected[i].level, 3);
    }
  }
}

struct Packet {
  std::int64_t position = 0;
  bool sound = false;
  double dts = 0;
};

// How far behind in time any packet lies after a packet of the other track that comes before it
// in the file (0 when the file holds them in time order, or has one track).
double interleaveLag(const fs::path& file) {
  const json listed =
      json::parse(testing::shell("ffprobe -v error -print_format json -show_entries packet=codec_type,dts_time,pos '" +
                                 file.string() + "' 2>/dev/null"),
                  nullptr, false);
  std::vector<Packet> packets;
  if (!listed.is_discarded()) {
    for (const auto& p : listed["packets"]) {
      if (!p.contains("pos") || !p.contains("dts_time")) continue;
      packets.push_back({std::stoll(p["pos"].get<std::string>()), p["codec_type"] == "audio",
                         std::stod(p["dts_time"].get<std::string>())});
    }
  }
  std::sort(packets.begin(), packets.end(), [](const Packet& a, const Packet& b) { return a.position < b.position; });
  double latest[2] = {-1e9, -1e9};  // of pictures, of sound, so far in the file
  double lag = 0;
  for (const auto& p : packets) {
    lag = std::max(lag, latest[p.sound ? 0 : 1] - p.dts);
    latest[p.sound ? 1 : 0] = std::max(latest[p.sound ? 1 : 0], p.dts);
  }
  return packets.empty() ? -1 : lag;
}

TEST(ExportTiming, SoundLiesBesideThePicturesOfItsTimeInTheFile) {
  // 10 s whose pictures all differ, with a tone: longer than the video encoder holds pictures.
  const fs::path& clip = testing::clip("bframes.mp4");
  testing::ScratchDir dir;
  testing::ExportEvents events;
  const json edited = testing::edits(
      {{"cuts", {{{"start", 2}, {"end", 3}}}},
       {"speed_regions", {{{"start", 5}, {"end", 7}, {"speed", 2}}}},
       {"titles", {{{"text", "Moving"}, {"start", 0.5}, {"end", 4}, {"position", "top"}, {"size", "small"}}}}});
  const json take = {{"kind", "recording"},     {"input_path", clip.string()},
                     {"trim_start_seconds", 1}, {"trim_end_seconds", 6},
                     {"mute", false},           {"edits", testing::edits()}};
  struct Case {
    const char* name;
    const char* method;
    json params;
  };
  const Case cases[] = {
      {"plain", "export_video", exportOf("plain", clip, dir.path() / "plain.mp4")},
      {"target", "export_video",
       exportOf("target", clip, dir.path() / "target.mp4",
                {{"target", {{"video_kbps", 800}, {"audio_kbps", 96}, {"max_height", 240}}}})},
      {"mov", "export_video", exportOf("mov", clip, dir.path() / "plain.mov", {{"container", "mov"}})},
      {"edited", "export_video", exportOf("edited", clip, dir.path() / "edited.mp4", {{"edits", edited}})},
      {"project",
       "export_sequence",
       {{"job_id", "project"},
        {"output_path", (dir.path() / "project.mp4").string()},
        {"container", "mp4"},
        {"preset", "1080p"},
        {"clips", {take, take}}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(testing::invoke(c.method, c.params), R"({"ok":true,"result":null})");
    const auto ended = events.ended(c.name);
    ASSERT_EQ(ended.back()["event"], "export_finished") << ended.back().dump();
    const fs::path output = c.params["output_path"].get<std::string>();
    const json probe = testing::probeMedia(output.string());
    ASSERT_EQ(probe["streams"].size(), 2u);
    // As FFmpeg's own muxer lays them: within a packet or two, and never half a second apart.
    const double lag = interleaveLag(output);
    EXPECT_GE(lag, 0);
    EXPECT_LT(lag, 0.1);
  }
}

}  // namespace
}  // namespace kovane::native
