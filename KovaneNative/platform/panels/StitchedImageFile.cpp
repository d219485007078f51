/*
 * Encodes the stitched rows into an unpublished working file, then publishes it at the target.
 * writeStitched() picks one of three encoders, which share a contract: write to the given stdio
 * stream, return false on failure and leave the stream open. It then flushes, closes and
 * publishes, in that order, so an incomplete picture does not reach the target. Rows come from the
 * stitcher as four bytes a pixel: blue, green, red and padding.
 */
#include "platform/panels/StitchedImageFile.h"

#include <jpeglib.h>
#include <libheif/heif.h>
#include <png.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include "bridge/Log.h"
#include "platform/files/WorkingFile.h"
#include "platform/image/ImageCodec.h"

namespace kovane::native::panels::gtk {
namespace {

constexpr int kQuality = 92;

std::unexpected<NativeError> writeFailed() {
  return fail(ErrorCode::screenshotFailed, "Failed to write image file");
}

bool writePng(FILE* file, const ScrollStitcher& picture) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (png == nullptr) return false;
  png_infop info = png_create_info_struct(png);
  // libpng reports errors by jumping back here, so a failure in the calls below arrives as a
  // second, nonzero return from setjmp and frees both structs. If info is null the jump point
  // isn't set, and destroying with a null info is allowed.
  if (info == nullptr || setjmp(png_jmpbuf(png)) != 0) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_init_io(png, file);
  png_set_IHDR(png, info, static_cast<png_uint_32>(picture.width()), static_cast<png_uint_32>(picture.height()), 8,
               PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  // Rows are B, G, R and a padding byte: swapped to RGB and the fourth byte dropped on the way.
  png_set_bgr(png);
  png_set_filler(png, 0, PNG_FILLER_AFTER);
  picture.forEachRow([&](const std::uint8_t* row) {
    png_write_row(png, const_cast<png_bytep>(row));
    return true;
  });
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return true;
}

struct JpegErrors {
  // Must stay the first member: error_exit gets a pointer to the manager and casts it to the whole
  // struct.
  jpeg_error_mgr manager;
  std::jmp_buf jump;
};

bool writeJpeg(FILE* file, const ScrollStitcher& picture) {
  jpeg_compress_struct jpeg{};
  JpegErrors errors{};
  jpeg.err = jpeg_std_error(&errors.manager);
  // libjpeg's default handler ends the process; this one jumps back so that the write merely
  // fails.
  errors.manager.error_exit = [](j_common_ptr common) {
    std::longjmp(reinterpret_cast<JpegErrors*>(common->err)->jump, 1);
  };
  if (setjmp(errors.jump) != 0) {
    jpeg_destroy_compress(&jpeg);
    return false;
  }
  jpeg_create_compress(&jpeg);
  jpeg_stdio_dest(&jpeg, file);
  jpeg.image_width = static_cast<JDIMENSION>(picture.width());
  jpeg.image_height = static_cast<JDIMENSION>(picture.height());
  jpeg.input_components = 4;
  // A libjpeg-turbo extension that reads the rows as they are, ignoring the fourth byte. It must
  // agree with the 4 components and be set before jpeg_set_defaults(), which chooses the file's
  // colour space from it.
  jpeg.in_color_space = JCS_EXT_BGRX;
  jpeg_set_defaults(&jpeg);
  jpeg_set_quality(&jpeg, kQuality, TRUE);
  jpeg_start_compress(&jpeg, TRUE);
  picture.forEachRow([&](const std::uint8_t* row) {
    JSAMPROW line = const_cast<JSAMPROW>(row);
    jpeg_write_scanlines(&jpeg, &line, 1);
    return true;
  });
  jpeg_finish_compress(&jpeg);
  jpeg_destroy_compress(&jpeg);
  return true;
}

bool writeHeic(FILE* file, const ScrollStitcher& picture) {
  // HEVC takes the picture whole.
  std::vector<std::uint8_t> joined;
  joined.reserve(picture.bytes());
  picture.forEachRow([&](const std::uint8_t* row) {
    joined.insert(joined.end(), row, row + static_cast<std::size_t>(picture.width()) * 4);
    return true;
  });
  // The view points into joined, which must stay alive and unchanged until the encoding is done. A
  // picture 1000 pixels wide has 4000 bytes a row, with no gap between rows.
  const image::PixelView view{joined.data(), picture.width(), picture.height(),
                              static_cast<std::size_t>(picture.width()) * 4, image::PixelFormat::bgrx};
  auto bytes = image::encode(view, image::ImageKind::heic, kQuality);
  if (!bytes) return false;
  return std::fwrite(bytes->data(), 1, bytes->size(), file) == bytes->size();
}

}  // namespace

bool canWrite(ImageFormat format) {
  if (format != ImageFormat::heic) return true;
  // Asks libheif for an actual encoder, since the library can be installed without one for HEVC.
  // The encoder is released before its context.
  heif_context* context = heif_context_alloc();
  heif_encoder* encoder = nullptr;
  const heif_error error = heif_context_get_encoder_for_format(context, heif_compression_HEVC, &encoder);
  if (encoder != nullptr) heif_encoder_release(encoder);
  heif_context_free(context);
  return error.code == heif_error_Ok;
}

NativeResult<std::uint64_t> writeStitched(const ScrollStitcher& picture, const std::filesystem::path& target,
                                          ImageFormat format) {
  if (picture.empty()) return writeFailed();
  auto working = files::WorkingFile::unnamedBeside(target);
  if (!working) {
    Log::ui().error("Could not create a file beside {}: {}", target.string(), working.error().message);
    return writeFailed();
  }
  // The encoders write through stdio; the working file keeps its own descriptor for the publish.
  const int copy = ::dup(working->fd());
  FILE* file = copy >= 0 ? ::fdopen(copy, "wb") : nullptr;
  // fdopen() takes over the descriptor only when it succeeds; otherwise it has to be closed by
  // hand.
  if (file == nullptr && copy >= 0) ::close(copy);
  bool written = file != nullptr;
  if (written) {
    switch (format) {
      case ImageFormat::png: written = writePng(file, picture); break;
      case ImageFormat::jpeg: written = writeJpeg(file, picture); break;
      case ImageFormat::heic: written = writeHeic(file, picture); break;
    }
    // The stdio call stands first in each condition so that it runs even after a failed encoding:
    // the stream gets closed either way, and a full disk noticed only at the flush still counts as
    // a failure.
    written = std::fflush(file) == 0 && written;
    written = std::fclose(file) == 0 && written;
  }
  if (!written) return writeFailed();
  if (auto published = working->publish(files::AtTarget::keep); !published) {
    // Passed on unchanged so that the caller can tell an existing file from a failed write.
    if (published.error().message == files::kOutputExists) return std::unexpected(published.error());
    Log::ui().error("Could not move the picture to {}: {}", target.string(), published.error().message);
    return writeFailed();
  }
  struct stat info {};
  // The picture is already in place here, so a failed stat gives size 0, not an error.
  return ::stat(target.c_str(), &info) == 0 ? static_cast<std::uint64_t>(info.st_size) : 0;
}

}  // namespace kovane::native::panels::gtk
