/*
 * Makes sheets of small pictures taken at even steps through a recording, and keeps them on disk
 * for reuse. preview_frames picks the source file, fingerprints it, and returns the stored set if
 * read_index finds a matching one. Otherwise it has the native side make the sheets one after
 * another and writes the index last. The index ties the set to the source path, file version and
 * layout version, so a change in one of them makes the pictures again.
 */
#include "video/preview_frames.h"

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>

#include <nlohmann/json.hpp>

#include "database/recording.h"
#include "filesystem/file_writes.h"
#include "filesystem/output_paths.h"
#include "logging/log.h"
#include "platform/native/invoker.h"

namespace kovane::video {
namespace {

namespace fs = std::filesystem;

constexpr std::uint32_t kMaxPictures = 400;
// With at most 400 pictures there are at most four sheets, and a full one has ten rows of ten.
constexpr std::uint32_t kPicturesPerSheet = 100;
constexpr std::uint32_t kColumns = 10;
constexpr std::uint32_t kTileWidth = 240;
// Bumped when the sheets are laid out differently, so old ones are made again.
constexpr int kLayoutVersion = 1;

// What tells a file apart from the one the pictures were made of.
std::string file_version(const std::string& path) {
  // Joins size and modification time as "size:seconds.nanoseconds". The nanoseconds are not
  // padded, so the text is fit only for comparing for equality. Empty means the file could not be
  // examined.
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return {};
  return std::to_string(info.st_size) + ":" + std::to_string(info.st_mtim.tv_sec) + "." +
         std::to_string(info.st_mtim.tv_nsec);
}

std::optional<PreviewFrames> read_index(const fs::path& index, const std::string& source, const std::string& version) {
  std::ifstream in(index);
  if (!in) return std::nullopt;
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // With exceptions turned off, text that is not JSON gives a discarded value, which fails the
  // is_object() test below.
  const auto value = nlohmann::json::parse(text, nullptr, false);
  if (!value.is_object() || value.value("layout", 0) != kLayoutVersion || value.value("source", "") != source ||
      value.value("version", "") != version || !value.contains("frames")) {
    return std::nullopt;
  }
  const auto& f = value["frames"];
  PreviewFrames frames;
  // at() throws on a missing key and get() on a wrong type; both count as having no stored set.
  try {
    frames.interval_seconds = f.at("interval_seconds").get<double>();
    frames.count = f.at("count").get<std::uint32_t>();
    frames.tile_width = f.at("tile_width").get<std::uint32_t>();
    frames.tile_height = f.at("tile_height").get<std::uint32_t>();
    frames.columns = f.at("columns").get<std::uint32_t>();
    for (const auto& sheet : f.at("sheets")) {
      frames.sheets.push_back({sheet.at("path").get<std::string>(), sheet.at("first").get<std::uint32_t>(),
                               sheet.at("count").get<std::uint32_t>()});
    }
  } catch (const nlohmann::json::exception&) {
    return std::nullopt;
  }
  std::error_code ec;
  for (const auto& sheet : frames.sheets) {
    // One missing sheet rejects the whole set, so all of its sheets are made again.
    if (!fs::is_regular_file(sheet.path, ec)) return std::nullopt;
  }
  return frames;
}

struct SheetResult {
  std::uint32_t tile_width = 0;
  std::uint32_t tile_height = 0;
};

std::expected<SheetResult, std::string> read_sheet_result(const nlohmann::json& value) {
  if (!value.is_object()) return std::unexpected("the result is not an object");
  SheetResult result;
  for (auto [key, out] : {std::pair{"tile_width", &result.tile_width}, std::pair{"tile_height", &result.tile_height}}) {
    // Only a non-negative integer is accepted: 135 passes, while 135.0 and -1 are reported as
    // missing.
    auto found = value.find(key);
    if (found == value.end() || !found->is_number_unsigned()) return std::unexpected(std::string(key) + " is missing");
    *out = found->get<std::uint32_t>();
  }
  return result;
}

}  // namespace

double preview_interval(double duration_seconds) {
  // Written as a negation so that NaN also takes this branch, along with zero and negative
  // durations.
  if (!(duration_seconds > 0)) return 0.25;
  // Up to 100 seconds the step stays at 0.25; beyond that it grows to hold the picture limit, so
  // 1000 seconds gives 2.5.
  return std::max(0.25, duration_seconds / kMaxPictures);
}

nlohmann::json preview_frames_json(const PreviewFrames& frames) {
  nlohmann::json sheets = nlohmann::json::array();
  for (const auto& sheet : frames.sheets) {
    sheets.push_back({{"path", sheet.path}, {"first", sheet.first}, {"count", sheet.count}});
  }
  return {{"interval_seconds", frames.interval_seconds}, {"count", frames.count},     {"tile_width", frames.tile_width},
          {"tile_height", frames.tile_height},           {"columns", frames.columns}, {"sheets", std::move(sheets)}};
}

runtime::Task<AppResult<PreviewFrames>> preview_frames(CoreRef core, std::string recording_id, PreviewSource source) {
  auto recording = database::recording_by_id(*core->db, recording_id);
  if (!recording) co_return std::unexpected(std::move(recording.error()));
  std::string file = recording->edit_file_path;
  if (source == PreviewSource::Screen) {
    // The screen's path is held by the camera track, so a recording without one has no separate
    // screen file to offer.
    if (!recording->camera_track) co_return std::unexpected(AppError::not_found("The screen recording"));
    file = recording->camera_track->screen_path;
  }
  // Taken before the pictures are made: if the file changes meanwhile, the index holds the older
  // version and the next call makes them again.
  const std::string version = file_version(file);
  if (version.empty()) co_return std::unexpected(AppError::not_found("The recording file"));

  const char* kind = source == PreviewSource::Screen ? "screen" : "recording";
  const fs::path folder = core->paths.thumbnails_dir / "previews" / (recording_id + "-" + kind);
  const fs::path index = folder / "index.json";
  if (auto kept = read_index(index, file, version)) co_return std::move(*kept);

  if (auto made = filesystem::create_output_dir(folder.string()); !made)
    co_return std::unexpected(std::move(made.error()));
  PreviewFrames frames;
  frames.interval_seconds = preview_interval(recording->duration);
  // Rounds up so that a last partial step gets a picture: 10.1 seconds at 0.25 is 40.4 steps,
  // hence 41. An unknown duration still gets one picture, at time 0.
  frames.count = recording->duration > 0
                     ? std::max<std::uint32_t>(
                           1, static_cast<std::uint32_t>(std::ceil(recording->duration / frames.interval_seconds)))
                     : 1;
  // For long recordings the division can round to just above 400, which ceil() would turn into
  // 401.
  frames.count = std::min(frames.count, kMaxPictures);
  frames.columns = kColumns;
  for (std::uint32_t first = 0; first < frames.count; first += kPicturesPerSheet) {
    // A 60-second recording has 240 pictures, so the sheets start at 0, 100 and 200 and the last
    // one holds 40.
    const std::uint32_t count = std::min(kPicturesPerSheet, frames.count - first);
    nlohmann::json times = nlohmann::json::array();
    for (std::uint32_t i = first; i < first + count; ++i) times.push_back(i * frames.interval_seconds);
    const std::string sheet = (folder / ("sheet-" + std::to_string(first / kPicturesPerSheet) + ".jpg")).string();
    nlohmann::json params{{"path", file},
                          {"output_path", sheet},
                          {"times", std::move(times)},
                          {"tile_width", kTileWidth},
                          {"columns", kColumns}};
    auto made = co_await native::native_call_as<SheetResult>(core->native, "preview_frames", std::move(params),
                                                             &read_sheet_result);
    // A failed sheet ends the task before the index is written, so a partial set is not recorded
    // as complete.
    if (!made) co_return std::unexpected(std::move(made.error()));
    frames.tile_width = made->tile_width;
    // Only the width is requested; the height is known from the reply. The last sheet's reply sets
    // the tile size for the whole set.
    frames.tile_height = made->tile_height;
    frames.sheets.push_back({sheet, first, count});
  }
  const nlohmann::json stored{
      {"layout", kLayoutVersion}, {"source", file}, {"version", version}, {"frames", preview_frames_json(frames)}};
  // Without the index the pictures are only made again next time.
  if (auto written = filesystem::write_file_atomic(index, stored.dump()); !written) {
    log::warn("kovane_capture_lib::video", "the preview pictures' index could not be kept: {}",
              written.error().message);
  }
  co_return frames;
}

}  // namespace kovane::video
