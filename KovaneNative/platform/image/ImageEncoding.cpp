/*
 * Turns a view of BGRA pixels into a complete JPEG or PNG held in a byte vector. Both encoders
 * refuse a width or height of zero or less, then hand the library one row at a time, stepping
 * through the source by its stride so that padded rows work. A library error jumps back to the
 * encoder's setjmp, which releases the library's state and returns an internal error.
 */
#include "platform/image/ImageEncoding.h"

#include <jpeglib.h>
#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <memory>

namespace kovane::native::image {
namespace {

struct JpegErrors {
  // Must stay the first member: info->err points at it, and onJpegError() casts that pointer back
  // to the whole struct to find the jump buffer.
  jpeg_error_mgr manager{};
  std::jmp_buf jump{};
};

// libjpeg does not allow error_exit to return, and its default handler ends the process.
void onJpegError(j_common_ptr info) {
  std::longjmp(reinterpret_cast<JpegErrors*>(info->err)->jump, 1);
}

}  // namespace

NativeResult<std::vector<std::uint8_t>> encodeJpeg(const BgraPixels& pixels, int quality) {
  if (pixels.width <= 0 || pixels.height <= 0) return fail(ErrorCode::internal, "Image encoding failed");
  jpeg_compress_struct info{};
  JpegErrors errors;
  info.err = jpeg_std_error(&errors.manager);
  errors.manager.error_exit = onJpegError;
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  // Everything below that libjpeg may jump out of holds no C++ object with a destructor.
  if (setjmp(errors.jump) != 0) {
    jpeg_destroy_compress(&info);
    std::free(buffer);
    return fail(ErrorCode::internal, "Image encoding failed");
  }
  jpeg_create_compress(&info);
  jpeg_mem_dest(&info, &buffer, &size);
  info.image_width = static_cast<JDIMENSION>(pixels.width);
  info.image_height = static_cast<JDIMENSION>(pixels.height);
  info.input_components = 4;
  info.in_color_space = JCS_EXT_BGRX;
  // Needs the input colour space set above, and itself sets a quality, so the caller's quality has
  // to come after it.
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, quality, TRUE);
  jpeg_start_compress(&info, TRUE);
  while (info.next_scanline < info.image_height) {
    auto* row = const_cast<JSAMPROW>(pixels.data + static_cast<std::ptrdiff_t>(info.next_scanline) * pixels.stride);
    jpeg_write_scanlines(&info, &row, 1);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  std::vector<std::uint8_t> out(buffer, buffer + size);
  // libjpeg allocated this with malloc because jpeg_mem_dest() was given a null buffer, and it
  // leaves the release to the caller.
  std::free(buffer);
  return out;
}

namespace {

void appendPng(png_structp png, png_bytep data, png_size_t length) {
  auto* out = static_cast<std::vector<std::uint8_t>*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + length);
}

}  // namespace

NativeResult<std::vector<std::uint8_t>> encodePng(const BgraPixels& pixels) {
  if (pixels.width <= 0 || pixels.height <= 0) return fail(ErrorCode::internal, "Image encoding failed");
  std::vector<std::uint8_t> out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (png == nullptr) return fail(ErrorCode::internal, "Image encoding failed");
  png_infop info = png_create_info_struct(png);
  // No error handler was passed at creation, so libpng's own one jumps back here.
  if (info == nullptr || setjmp(png_jmpbuf(png)) != 0) {
    png_destroy_write_struct(&png, &info);
    return fail(ErrorCode::internal, "Image encoding failed");
  }
  png_set_write_fn(png, &out, appendPng, nullptr);
  png_set_IHDR(png, info, static_cast<png_uint_32>(pixels.width), static_cast<png_uint_32>(pixels.height), 8,
               PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  // PNG stores red first, so libpng has to swap blue and red as it writes the rows.
  png_set_bgr(png);
  for (std::int32_t row = 0; row < pixels.height; ++row) {
    png_write_row(png, const_cast<png_bytep>(pixels.data + static_cast<std::ptrdiff_t>(row) * pixels.stride));
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return out;
}

}  // namespace kovane::native::image
