/*
 * Turns a list of times in a video into one JPEG sheet of small pictures. makePreviewFrames checks
 * the paths and ranges, works out the grid, then has a worker thread decode the frames and copy
 * each into its cell through a callback. The sheet is allocated at the first picture, since the
 * tile height is known only then. Encoding and writing start once the worker has been joined, so a
 * decoding error leaves no new output.
 */
#include "media/PreviewFrames.h"

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <thread>

#include "bridge/ParamDecoder.h"
#include "bridge/PathChecks.h"
#include "platform/ffmpeg/FrameSeries.h"
#include "platform/image/AtomicWrite.h"
#include "platform/image/ImageCodec.h"

namespace kovane::native {
namespace {

// Small pictures looked at for a moment while the playhead moves: a low quality keeps sheets small.
constexpr int kSheetQuality = 70;

}  // namespace

void decodeFields(ParamReader& r, PreviewFramesParams& out) {
  r.field("path", out.path);
  r.field("output_path", out.outputPath);
  r.field("times", out.times);
  r.field("tile_width", out.tileWidth);
  r.field("columns", out.columns);
}

Json toJson(const PreviewFramesResult& v) {
  return {{"output_path", v.outputPath},
          {"tile_width", v.tileWidth},
          {"tile_height", v.tileHeight},
          {"columns", v.columns},
          {"rows", v.rows},
          {"count", v.count}};
}

NativeResult<PreviewFramesResult> makePreviewFrames(const PreviewFramesParams& params) {
  auto input = validatedFileURL(params.path, "path");
  if (!input) return std::unexpected(input.error());
  auto output = validatedFileURL(params.outputPath, "output_path");
  if (!output) return std::unexpected(output.error());
  if (auto exists = ensureFileExists(*input); !exists) return std::unexpected(exists.error());
  if (auto folder = requireOutputDirectory(*output); !folder) return std::unexpected(folder.error());
  // Besides the upper limit, this guarantees at least one time, which keeps `columns` above 0 for
  // the divisions below.
  if (params.times.empty() || params.times.size() > kMaxPreviewTiles) {
    return fail(ErrorCode::invalidRequest, "times must hold 1...400 times");
  }
  // Equal neighbours pass as sorted. A lone NaN would pass the order test too, so each time is
  // also tested for being finite.
  if (!std::is_sorted(params.times.begin(), params.times.end()) ||
      std::any_of(params.times.begin(), params.times.end(), [](double t) { return !std::isfinite(t) || t < 0; })) {
    return fail(ErrorCode::invalidRequest, "times must be ascending seconds");
  }
  if (params.tileWidth < 16 || params.tileWidth > 640)
    return fail(ErrorCode::invalidRequest, "tile_width must be in 16...640");
  if (params.columns < 1 || params.columns > 40) return fail(ErrorCode::invalidRequest, "columns must be in 1...40");

  const int count = static_cast<int>(params.times.size());
  // Columns never exceed the number of pictures, and rows are rounded up: 5 times in 3 columns
  // give (5 + 3 - 1) / 3 = 2 rows, while 3 times in 10 columns give 3 columns and 1 row.
  const int columns = std::min(count, static_cast<int>(params.columns));
  const int rows = (count + columns - 1) / columns;
  image::RgbImage sheet;
  const int maxWidth = static_cast<int>(params.tileWidth);
  int tileWidth = 0;
  int tileHeight = 0;
  // The pictures are made while the editor plays and seeks its own video: the decoding runs on a
  // thread of lower priority, whose decoder threads inherit it, so it only takes what is spare.
  NativeStatus decoded;
  {
    // The lambda writes to this function's locals by reference. The jthread joins at the end of
    // the block, so `decoded`, `sheet` and the tile size are complete before they are read below;
    // keep the block.
    std::jthread worker([&] {
      // Linux keeps the nice value per thread, so the thread id limits the change to this worker.
      // It has to come before decoding starts for the decoder's threads to inherit it.
      setpriority(PRIO_PROCESS, static_cast<id_t>(syscall(SYS_gettid)), 10);
      decoded = ffmpeg::decodeFrameSeries(
          *input, params.times, maxWidth, 4 * maxWidth, [&](std::size_t index, const image::RgbImage& picture) {
            // Empty pixels mark the first picture. The sheet starts zeroed, so cells or margins
            // that no picture covers stay black.
            if (sheet.pixels.empty()) {
              // Every tile has the first picture's size; later ones of another size are cut or padded.
              tileWidth = picture.width;
              tileHeight = picture.height;
              sheet.width = columns * tileWidth;
              sheet.height = rows * tileHeight;
              sheet.pixels.assign(static_cast<std::size_t>(sheet.width) * sheet.height * 3, 0);
            }
            // The cell follows from the index, not from the order of calls. With 3 columns of
            // 160x90 tiles, index 4 lands in column 1 of row 1, at x0 = 160 and y0 = 90.
            const int x0 = static_cast<int>(index % columns) * tileWidth;
            const int y0 = static_cast<int>(index / columns) * tileHeight;
            const int width = std::min(picture.width, tileWidth);
            // Both limits take the smaller of picture and tile, so a differing picture is neither
            // read past its end nor written into the neighbouring cell.
            for (int y = 0; y < std::min(picture.height, tileHeight); ++y) {
              // Rows are packed at 3 bytes a pixel without padding. In the 480 pixel wide sheet of
              // that example the first row starts at byte (90 * 480 + 160) * 3 = 130080.
              std::memcpy(&sheet.pixels[(static_cast<std::size_t>(y0 + y) * sheet.width + x0) * 3],
                          &picture.pixels[static_cast<std::size_t>(y) * picture.width * 3],
                          static_cast<std::size_t>(width) * 3);
            }
          });
    });
  }
  if (!decoded) return std::unexpected(decoded.error());
  auto jpeg = image::encode(sheet.view(), image::ImageKind::jpeg, kSheetQuality);
  if (!jpeg) return std::unexpected(jpeg.error());
  if (auto written = image::writeFileAtomically(*output, *jpeg); !written) return std::unexpected(written.error());
  // `columns` is the number actually used, which may be lower than requested, and `count` tells
  // how many cells of the last row are filled.
  return PreviewFramesResult{output->string(), tileWidth, tileHeight, columns, rows, count};
}

}  // namespace kovane::native
