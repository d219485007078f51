/*
 * Converts a picture to PNG through a temporary file in the editor cache folder: the folder is
 * made, the native layer writes the file, its bytes are read into memory and the file is deleted.
 * A fresh name per call keeps concurrent conversions apart.
 */
#include "media/page_picture.h"

#include <filesystem>
#include <fstream>
#include <iterator>

#include "core/uuid.h"
#include "filesystem/output_paths.h"
#include "platform/native/media.h"

namespace kovane::media {

runtime::Task<AppResult<std::string>> picture_as_png(CoreRef core, std::string path, std::optional<int> max_side) {
  namespace fs = std::filesystem;
  // The native layer writes files, not answers: the PNG passes through a file of its own.
  const fs::path converted = core->paths.cache_dir / "editor" / (new_uuid_v4() + ".png");
  if (auto made = filesystem::create_output_dir(converted.parent_path().string()); !made) {
    co_return std::unexpected(std::move(made.error()));
  }
  auto written = co_await native::image_as_png(core->native, std::move(path), converted.string(), max_side);
  if (!written) co_return std::unexpected(std::move(written.error()));
  std::ifstream in(converted, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // Without this check a file that didn't open would look like an empty picture.
  const bool read = in.is_open() && !in.bad();
  in.close();
  std::error_code ec;
  // A failed delete lands in ec and is ignored, so it doesn't cost the caller the picture.
  fs::remove(converted, ec);
  if (!read) co_return std::unexpected(app_error_from_io(std::make_error_code(std::errc::io_error)));
  co_return bytes;
}

}  // namespace kovane::media
