// JPEG through libjpeg-turbo, with its BGRX input formats and in-memory source and destination.
#include <csetjmp>
#include <cstdio>
#include <cstdlib>

#include <jpeglib.h>

#include "kovane_image_limits.h"
#include "platform/image/Codecs.h"

namespace kovane::native::image {
namespace {

// libjpeg reports a fatal error by calling error_exit, which must not return: jump back out.
struct ErrorManager {
  jpeg_error_mgr base;
  std::jmp_buf jump;
};

[[noreturn]] void jumpOut(j_common_ptr info) {
  std::longjmp(reinterpret_cast<ErrorManager*>(info->err)->jump, 1);
}

void quiet(j_common_ptr, int) {}

// Everything between setjmp and the end lives in plain C storage, so a jump skips no destructor.
bool compress(const PixelView& pixels, int quality, unsigned char** buffer, unsigned long* size) {
  jpeg_compress_struct info;
  ErrorManager errors;
  info.err = jpeg_std_error(&errors.base);
  errors.base.error_exit = jumpOut;
  errors.base.emit_message = quiet;
  if (setjmp(errors.jump)) {
    jpeg_destroy_compress(&info);
    return false;
  }
  jpeg_create_compress(&info);
  jpeg_mem_dest(&info, buffer, size);
  info.image_width = static_cast<JDIMENSION>(pixels.width);
  info.image_height = static_cast<JDIMENSION>(pixels.height);
  switch (pixels.format) {
    case PixelFormat::bgrx:
      info.input_components = 4;
      info.in_color_space = JCS_EXT_BGRX;
      break;
    case PixelFormat::bgra:
      // JPEG has no alpha; the colour channels are written as they are.
      info.input_components = 4;
      info.in_color_space = JCS_EXT_BGRA;
      break;
    case PixelFormat::rgb:
      info.input_components = 3;
      info.in_color_space = JCS_RGB;
      break;
  }
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, quality, TRUE);
  jpeg_start_compress(&info, TRUE);
  while (info.next_scanline < info.image_height) {
    JSAMPROW row = const_cast<JSAMPROW>(pixels.data + static_cast<std::size_t>(info.next_scanline) * pixels.stride);
    jpeg_write_scanlines(&info, &row, 1);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  return true;
}

enum class Decompressed : std::uint8_t { whole, unreadable, tooLarge };

// `out` holds the header's size when the picture is refused as too large.
Decompressed decompress(const unsigned char* bytes, unsigned long size, int atLeastWidth, RgbImage* out) {
  jpeg_decompress_struct info;
  ErrorManager errors;
  info.err = jpeg_std_error(&errors.base);
  errors.base.error_exit = jumpOut;
  errors.base.emit_message = quiet;
  if (setjmp(errors.jump)) {
    jpeg_destroy_decompress(&info);
    return Decompressed::unreadable;
  }
  jpeg_create_decompress(&info);
  jpeg_mem_src(&info, bytes, size);
  jpeg_read_header(&info, TRUE);
  if (image_limits::exceeds(info.image_width, info.image_height)) {
    out->width = static_cast<int>(info.image_width);
    out->height = static_cast<int>(info.image_height);
    jpeg_destroy_decompress(&info);
    return Decompressed::tooLarge;
  }
  info.out_color_space = JCS_RGB;
  if (atLeastWidth > 0) {
    // The largest reduction (1/8 at most) that still leaves the width asked for.
    unsigned denom = 8;
    while (denom > 1 && info.image_width / denom < static_cast<unsigned>(atLeastWidth)) denom /= 2;
    info.scale_num = 1;
    info.scale_denom = denom;
  }
  jpeg_start_decompress(&info);
  // The vector was made before setjmp; resizing it here allocates, which a jump does not undo,
  // but the vector's owner outlives the jump and frees it.
  out->width = static_cast<int>(info.output_width);
  out->height = static_cast<int>(info.output_height);
  out->pixels.resize(static_cast<std::size_t>(info.output_width) * info.output_height * 3);
  while (info.output_scanline < info.output_height) {
    JSAMPROW row = out->pixels.data() + static_cast<std::size_t>(info.output_scanline) * info.output_width * 3;
    jpeg_read_scanlines(&info, &row, 1);
  }
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  return Decompressed::whole;
}

}  // namespace

NativeResult<std::vector<std::uint8_t>> encodeJpeg(const PixelView& pixels, int quality) {
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  const bool ok = compress(pixels, quality, &buffer, &size);
  std::vector<std::uint8_t> out;
  if (ok && buffer != nullptr) out.assign(buffer, buffer + size);
  std::free(buffer);
  if (!ok || out.empty()) return fail(ErrorCode::ioError, "Could not create image file");
  return out;
}

NativeResult<RgbImage> decodeJpeg(std::span<const std::uint8_t> bytes, int atLeastWidth) {
  RgbImage out;
  const Decompressed done = decompress(bytes.data(), static_cast<unsigned long>(bytes.size()), atLeastWidth, &out);
  if (done == Decompressed::tooLarge) return std::unexpected(checkDeclaredSize(out.width, out.height).error());
  if (done != Decompressed::whole || out.width <= 0 || out.height <= 0) {
    return fail(ErrorCode::ioError, "The image could not be read");
  }
  return out;
}

}  // namespace kovane::native::image
