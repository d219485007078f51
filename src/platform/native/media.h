#pragma once

// Typed calls for media files, previews and saving.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "errors/app_error.h"
#include "runtime/runtime.h"

namespace kovane::native {

class NativeInvoker;

struct MediaInfo {
  double duration_seconds = 0;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  double fps = 0;
  std::string codec;
  std::uint64_t file_size = 0;
  bool has_audio = false;
  bool playable = true;
};

// The displayed size of an image ("probe_image").
struct ImageSize {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

struct AudioLevels {
  double window_seconds = 0;
  std::vector<double> levels_db;
};

// A picture written to a file ("generate_thumbnail", "image_thumbnail", "image_as_png").
struct ThumbnailResult {
  std::string output_path;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

// The user may dismiss the save panel: then path is none.
struct SavedAs {
  std::optional<std::string> path;
};

// A JPEG picture carried inside the reply.
struct NativeThumbnail {
  std::string jpeg_base64;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

// What the preview commands return to the page.
struct Thumbnail {
  std::string data_url;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

Thumbnail to_thumbnail(NativeThumbnail native);
// {"data_url":…,"width":…,"height":…} in this order.
std::string serialize_thumbnail(const Thumbnail& thumbnail);

std::expected<MediaInfo, std::string> read_media_info(const nlohmann::json& value);
std::expected<AudioLevels, std::string> read_audio_levels(const nlohmann::json& value);
std::expected<ImageSize, std::string> read_image_size(const nlohmann::json& value);
std::expected<ThumbnailResult, std::string> read_thumbnail_result(const nlohmann::json& value);
std::expected<SavedAs, std::string> read_saved_as(const nlohmann::json& value);
std::expected<NativeThumbnail, std::string> read_native_thumbnail(const nlohmann::json& value);

using Invoker = std::shared_ptr<NativeInvoker>;

runtime::Task<AppResult<MediaInfo>> probe_media(Invoker invoker, std::string path);
// probe_media's `duration_seconds` alone, read from the header where that is whole.
runtime::Task<AppResult<double>> probe_duration(Invoker invoker, std::string path);
runtime::Task<AppResult<ImageSize>> probe_image(Invoker invoker, std::string path);
runtime::Task<AppResult<AudioLevels>> audio_levels(Invoker invoker, std::string path, double window_seconds);
runtime::Task<AppResult<ThumbnailResult>> generate_thumbnail(Invoker invoker, std::string path, std::string output_path,
                                                             std::int64_t max_width, double time_seconds);
runtime::Task<AppResult<ThumbnailResult>> image_thumbnail(Invoker invoker, std::string path, std::string output_path,
                                                          std::int64_t max_width);
// The picture as a PNG file, read as the exports read it, for a format the web view cannot decode;
// its longer side at most `max_side` (none: the whole picture).
runtime::Task<AppResult<ThumbnailResult>> image_as_png(Invoker invoker, std::string path, std::string output_path,
                                                       std::optional<int> max_side = std::nullopt);
// Whether the picture file reads whole the way an export draws it; the native failure otherwise.
runtime::Task<AppStatus> check_picture(Invoker invoker, std::string path);
runtime::Task<AppResult<SavedAs>> save_file_as(Invoker invoker, std::string path, std::string suggested_name);
runtime::Task<AppResult<NativeThumbnail>> display_thumbnail(Invoker invoker, std::uint32_t display_id,
                                                            std::int64_t max_width);
runtime::Task<AppResult<NativeThumbnail>> window_thumbnail(Invoker invoker, std::uint32_t window_id,
                                                           std::int64_t max_width);
runtime::Task<AppResult<NativeThumbnail>> camera_preview_frame(Invoker invoker, std::string camera_id, bool mirror,
                                                               std::int64_t max_width);

}  // namespace kovane::native
