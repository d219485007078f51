// How long the host takes to read, check and write the largest edit document the checks accept:
// 5,000 captions, 50 of every list, 20 titles, every optional member. Goal: under 5 ms together.

#include <benchmark/benchmark.h>
#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "video/edit_checks.h"
#include "video/edits_json.h"
#include "video/edits_writer.h"

namespace {

using nlohmann::json;
using namespace kovane;

constexpr double kLength = 6000;  // seconds of the recording

// The chosen image and music must exist for the checks to pass.
class MediaFiles {
 public:
  // The process id in the folder name keeps two runs at once from sharing, and then deleting, each
  // other's files. Each stream is a temporary that closes at the end of its statement, so both
  // files are on disk before the constructor returns.
  MediaFiles() {
    dir_ = std::filesystem::temp_directory_path() / fmt::format("kovane-edits-bench-{}", ::getpid());
    std::filesystem::create_directories(dir_);
    std::ofstream(dir_ / "bg.png") << "x";
    std::ofstream(dir_ / "music.m4a") << "x";
  }
  ~MediaFiles() {
    // The overload taking an error code doesn't throw when removal fails; an exception leaving a
    // destructor would end the program.
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
  }
  std::string path(const char* name) const { return (dir_ / name).string(); }

 private:
  std::filesystem::path dir_;
};

json largest_document(const MediaFiles& files) {
  json doc = json::object();
  // These references stay valid while more keys are added below, because nlohmann's default object
  // is a std::map, whose nodes don't move.
  auto& cuts = doc["cuts"] = json::array();
  auto& zooms = doc["zooms"] = json::array();
  auto& speed_regions = doc["speed_regions"] = json::array();
  auto& regions = doc["regions"] = json::array();
  json layouts = json::array();
  // Each pass fills its own 100 s slot, so entries of one list never overlap. For i = 2 the zoom
  // is at 201-205 s, the fast part at 210-220, the mark at 230-235, the layout at 240-250 and the
  // cut at 290-291.
  for (int i = 0; i < 50; ++i) {
    const double at = i * 100.0;
    cuts.push_back({{"start", at + 90}, {"end", at + 91}});
    zooms.push_back({{"start", at + 1},
                     {"end", at + 5},
                     {"rect", {{"x", 0.1}, {"y", 0.1}, {"width", 0.5}, {"height", 0.5}}},
                     {"easing", "smooth"}});
    speed_regions.push_back({{"start", at + 10}, {"end", at + 20}, {"speed", 2}});
    regions.push_back({{"kind", i % 2 ? "text" : "rect"},
                       {"start", at + 30},
                       {"end", at + 35},
                       {"rect", {{"x", 0.2}, {"y", 0.2}, {"width", 0.3}, {"height", 0.1}}},
                       {"color", "#ffcc00"},
                       {"text", "  A label for the mark  "}});
    layouts.push_back({{"start", at + 40}, {"end", at + 50}, {"kind", "side_by_side"}, {"side", "left"}});
  }
  auto& titles = doc["titles"] = json::array();
  // Titles fall between a slot's layout and its cut: i = 1 gives 360-364 s, after the layout ends
  // at 350 and before the cut at 390.
  for (int i = 0; i < 20; ++i) {
    titles.push_back({{"text", fmt::format(" Chapter {} \u2014 the part where things happen ", i)},
                      {"start", i * 300.0 + 60},
                      {"end", i * 300.0 + 64},
                      {"position", "bottom"},
                      {"size", "large"}});
  }
  json segments = json::array();
  // Captions start 1.2 s apart and last 1.1 s, leaving a 0.1 s gap. The last, i = 4999, runs from
  // 5998.8 to 5999.9 s, just inside kLength, so a higher count needs a longer recording too.
  for (int i = 0; i < 5000; ++i) {
    segments.push_back({{"start", i * 1.2},
                        {"end", i * 1.2 + 1.1},
                        {"text", fmt::format("  Caption number {}\nsays a few words  about the screen  ", i)}});
  }
  doc["speed"] = 1.25;
  doc["volume"] = 0.8;
  // A braced list whose items are all pairs starting with a string becomes a JSON object; an
  // object with one member therefore still needs the double braces, as in the caption style below.
  doc["crop"] = {{"x", 0.05}, {"y", 0.05}, {"width", 0.9}, {"height", 0.9}};
  doc["frame"] = {{"background", {{"kind", "image"}, {"path", files.path("bg.png")}, {"blur", 0.2}}},
                  {"padding", 0.08},
                  {"radius", 0.04},
                  {"shadow", 0.5},
                  {"aspect", 1.7777},
                  {"device", "tablet"}};
  doc["cursor"] = {{"draw", true}, {"smoothing", 0.5}, {"size", 1.5}, {"hide_idle_seconds", 2}};
  doc["camera"] = {{"placement", {{"x", 0.85}, {"y", 0.85}, {"size", 0.25}}},
                   {"shape", "circle"},
                   {"border", true},
                   {"shadow", 0.4},
                   {"mirror", true},
                   {"layouts", layouts},
                   {"background_blur", {{"strength", 0.6}}}};
  doc["fades"] = {{"fade_in", 1}, {"fade_out", 2}, {"cut_fade", 0.1}};
  doc["music"] = {{"path", files.path("music.m4a")}, {"volume", 0.4}, {"duck", {{"amount", 0.6}}}};
  doc["captions"] = {{"segments", segments}, {"style", {{"font", "rounded"}}}, {"burn_in", true}};
  return doc;
}

// Throws on a refused document, so a benchmark can't go on to time an error path.
video::VideoEdits read(const json& doc) {
  auto edits = video::parse_video_edits_value(doc);
  if (!edits) throw std::runtime_error(edits.error());
  return std::move(*edits);
}

// Takes the edits by value: a temporary from read() is handed on without a copy, while a named
// value is copied on each call.
video::VideoEdits check(video::VideoEdits edits) {
  auto checked = video::validate_edits(std::move(edits), 0, kLength);
  if (!checked) throw std::runtime_error(checked.error().message);
  return std::move(*checked);
}

void BM_ReadCheckWrite(benchmark::State& state) {
  const MediaFiles files;
  const json doc = largest_document(files);
  for (auto _ : state) {
    // Starts and ends with a JSON tree, so parsing and printing text aren't timed, but destroying
    // the results of each pass is.
    auto written = video::video_edits_to_value(check(read(doc)));
    benchmark::DoNotOptimize(written);
  }
}
BENCHMARK(BM_ReadCheckWrite)->Unit(benchmark::kMillisecond);

void BM_Read(benchmark::State& state) {
  const MediaFiles files;
  const json doc = largest_document(files);
  for (auto _ : state) benchmark::DoNotOptimize(read(doc));
}
BENCHMARK(BM_Read)->Unit(benchmark::kMillisecond);

void BM_Check(benchmark::State& state) {
  const MediaFiles files;
  const auto edits = read(largest_document(files));
  // The edits are reused, so every pass also times a copy of them, which the combined benchmark
  // doesn't make.
  for (auto _ : state) benchmark::DoNotOptimize(check(edits));
}
BENCHMARK(BM_Check)->Unit(benchmark::kMillisecond);

void BM_Write(benchmark::State& state) {
  const MediaFiles files;
  // Checked once outside the loop, so the writer gets the same kind of input as in the combined
  // run.
  const auto edits = check(read(largest_document(files)));
  for (auto _ : state) benchmark::DoNotOptimize(video::video_edits_to_value(edits));
}
BENCHMARK(BM_Write)->Unit(benchmark::kMillisecond);

// The text the native call carries, for comparison: not part of the goal.
void BM_WriteText(benchmark::State& state) {
  const MediaFiles files;
  const auto written = video::video_edits_to_value(check(read(largest_document(files))));
  // Without arguments dump() gives compact text with no indentation.
  for (auto _ : state) benchmark::DoNotOptimize(written.dump());
}
BENCHMARK(BM_WriteText)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
