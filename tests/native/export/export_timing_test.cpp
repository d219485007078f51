// Where an export puts its packets in the file: every re-encoded export lays its sound beside the
// pictures of the same time.

#include <algorithm>
#include <cmath>
#include <filesystem>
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

json exportOf(const std::string& name, const fs::path& input, const fs::path& output, const json& extra = {}) {
  json p = {{"job_id", name},
            {"input_path", input.string()},
            {"output_path", output.string()},
            {"container", "mp4"},
            {"preset", "1080p"}};
  if (extra.is_object()) p.update(extra);
  return p;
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
