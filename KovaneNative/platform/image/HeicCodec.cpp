// HEIC through libheif (HEVC by its x265 encoder and libde265 decoder).
#include <libheif/heif.h>

#include <cstring>
#include <memory>

#include "platform/image/Codecs.h"

namespace kovane::native::image {
namespace {

// These deleters let std::unique_ptr release libheif's C objects on each early return; unique_ptr
// skips them for a null pointer.
struct ContextFree {
  void operator()(heif_context* c) const { heif_context_free(c); }
};
struct HandleFree {
  void operator()(heif_image_handle* h) const { heif_image_handle_release(h); }
};
struct ImageFree {
  void operator()(heif_image* i) const { heif_image_release(i); }
};
struct EncoderFree {
  void operator()(heif_encoder* e) const { heif_encoder_release(e); }
};

using Context = std::unique_ptr<heif_context, ContextFree>;
using Handle = std::unique_ptr<heif_image_handle, HandleFree>;
using Image = std::unique_ptr<heif_image, ImageFree>;

struct Writer {
  std::vector<std::uint8_t> bytes;
};

// libheif's output callback. It may be called with successive pieces, so each is appended to the
// Writer passed as userdata.
heif_error appendBytes(heif_context*, const void* data, size_t size, void* userdata) {
  auto* writer = static_cast<Writer*>(userdata);
  const auto* begin = static_cast<const std::uint8_t*>(data);
  writer->bytes.insert(writer->bytes.end(), begin, begin + size);
  return heif_error{heif_error_Ok, heif_suberror_Unspecified, "ok"};
}

std::unexpected<NativeError> notReadable() {
  return fail(ErrorCode::ioError, "The image could not be read");
}

// Opens the file in the context and returns its main picture as an owned handle. The context reads
// from `bytes` without copying them, so the caller must keep the bytes in place for as long as it
// uses the context or the handle. A failed allocation of the context is reported here too, which
// spares the callers that check.
NativeResult<Handle> primaryHandle(const Context& context, std::span<const std::uint8_t> bytes) {
  if (!context) return notReadable();
  if (heif_context_read_from_memory_without_copy(context.get(), bytes.data(), bytes.size(), nullptr).code !=
      heif_error_Ok) {
    return notReadable();
  }
  heif_image_handle* handle = nullptr;
  if (heif_context_get_primary_image_handle(context.get(), &handle).code != heif_error_Ok) return notReadable();
  return Handle(handle);
}

// The primary picture with the stored transformations applied; its alpha only when asked for.
NativeResult<DrawnImage> decodePrimary(std::span<const std::uint8_t> bytes, bool keepAlpha) {
  // Declared before the handle, so it is destroyed after it.
  Context context(heif_context_alloc());
  auto handle = primaryHandle(context, bytes);
  if (!handle) return std::unexpected(handle.error());
  // Asked before decoding, so a header that claims an enormous picture is refused before memory is
  // allocated for its pixels.
  if (auto size =
          checkDeclaredSize(heif_image_handle_get_width(handle->get()), heif_image_handle_get_height(handle->get()));
      !size) {
    return std::unexpected(size.error());
  }
  // Settles the layout for the rest of the function: four bytes a pixel when alpha is both wanted
  // and present, otherwise three.
  const bool alpha = keepAlpha && heif_image_handle_has_alpha_channel(handle->get()) != 0;
  heif_image* raw = nullptr;
  if (heif_decode_image(handle->get(), &raw, heif_colorspace_RGB,
                        alpha ? heif_chroma_interleaved_RGBA : heif_chroma_interleaved_RGB, nullptr)
          .code != heif_error_Ok) {
    return notReadable();
  }
  Image image(raw);
  int stride = 0;
  const std::uint8_t* plane = heif_image_get_plane_readonly(image.get(), heif_channel_interleaved, &stride);
  DrawnImage out;
  out.width = heif_image_get_width(image.get(), heif_channel_interleaved);
  out.height = heif_image_get_height(image.get(), heif_channel_interleaved);
  out.alpha = alpha;
  // Must come before the size arithmetic: a negative width cast to size_t would become a huge row.
  if (plane == nullptr || out.width <= 0 || out.height <= 0) return notReadable();
  const std::size_t row = static_cast<std::size_t>(out.width) * (alpha ? 4 : 3);
  out.pixels.resize(row * static_cast<std::size_t>(out.height));
  // libheif may pad its rows while DrawnImage is packed, so rows are copied one by one. A 5 pixel
  // RGB row is 15 bytes; with a stride of 16, row 2 is read from offset 32 and written at offset
  // 30.
  for (int y = 0; y < out.height; ++y) {
    std::memcpy(out.pixels.data() + row * static_cast<std::size_t>(y),
                plane + static_cast<std::size_t>(y) * static_cast<std::size_t>(stride), row);
  }
  return out;
}

}  // namespace

// Asks the linked libheif at run time, since its encoders depend on how it was built and
// installed; canEncode relies on this for HEIC.
bool heicEncoderAvailable() {
  return heif_have_encoder_for_format(heif_compression_HEVC) != 0;
}

// Copies the pixels into a libheif RGB image, encodes that with the HEVC encoder and collects the
// finished file in memory. A failure in any checked step gives the same error, and nothing partial
// is returned.
NativeResult<std::vector<std::uint8_t>> encodeHeic(const PixelView& pixels, int quality) {
  const auto cannotCreate = [] { return fail(ErrorCode::ioError, "Could not create image file"); };
  heif_image* raw = nullptr;
  if (heif_image_create(pixels.width, pixels.height, heif_colorspace_RGB, heif_chroma_interleaved_RGB, &raw).code !=
      heif_error_Ok) {
    return cannotCreate();
  }
  Image image(raw);
  if (heif_image_add_plane(image.get(), heif_channel_interleaved, pixels.width, pixels.height, 8).code !=
      heif_error_Ok) {
    return cannotCreate();
  }
  int stride = 0;
  std::uint8_t* plane = heif_image_get_plane(image.get(), heif_channel_interleaved, &stride);
  if (plane == nullptr) return cannotCreate();
  for (int y = 0; y < pixels.height; ++y) {
    // Source and destination each have their own stride, so both row starts are computed
    // separately.
    const std::uint8_t* in = pixels.data + static_cast<std::size_t>(y) * pixels.stride;
    std::uint8_t* out = plane + static_cast<std::size_t>(y) * static_cast<std::size_t>(stride);
    if (pixels.format == PixelFormat::rgb) {
      std::memcpy(out, in, static_cast<std::size_t>(pixels.width) * 3);
      continue;
    }
    // Swaps blue and red and drops the fourth byte, for bgra as well as bgrx: the bytes 10, 20,
    // 30, 255 become 30, 20, 10.
    for (int x = 0; x < pixels.width; ++x) {
      out[x * 3] = in[x * 4 + 2];
      out[x * 3 + 1] = in[x * 4 + 1];
      out[x * 3 + 2] = in[x * 4];
    }
  }

  Context context(heif_context_alloc());
  heif_encoder* rawEncoder = nullptr;
  if (!context ||
      heif_context_get_encoder_for_format(context.get(), heif_compression_HEVC, &rawEncoder).code != heif_error_Ok) {
    return cannotCreate();
  }
  std::unique_ptr<heif_encoder, EncoderFree> encoder(rawEncoder);
  heif_encoder_set_lossy_quality(encoder.get(), quality);
  if (heif_context_encode_image(context.get(), image.get(), encoder.get(), nullptr, nullptr).code != heif_error_Ok) {
    return cannotCreate();
  }
  Writer writer;
  // The 1 is the version of libheif's writer structure, which holds just the write callback.
  heif_writer callbacks{1, appendBytes};
  if (heif_context_write(context.get(), &callbacks, &writer).code != heif_error_Ok || writer.bytes.empty()) {
    return cannotCreate();
  }
  // The move is spelled out because a member of a local is not moved implicitly on return; without
  // it the whole file would be copied.
  return std::move(writer.bytes);
}

NativeResult<RgbImage> decodeHeic(std::span<const std::uint8_t> bytes) {
  auto decoded = decodePrimary(bytes, false);
  if (!decoded) return std::unexpected(decoded.error());
  // Asking for no alpha guarantees three bytes a pixel, which is the layout RgbImage requires, so
  // the buffer can be moved across unchanged.
  return RgbImage{decoded->width, decoded->height, std::move(decoded->pixels)};
}

NativeResult<DrawnImage> decodeHeicToDraw(std::span<const std::uint8_t> bytes) {
  return decodePrimary(bytes, true);
}

// Reads the container's description only and decodes no pixels. checkDeclaredSize is not asked, so
// the numbers are whatever the file claims.
NativeResult<std::pair<int, int>> heicSize(std::span<const std::uint8_t> bytes) {
  Context context(heif_context_alloc());
  auto handle = primaryHandle(context, bytes);
  if (!handle) return std::unexpected(handle.error());
  // The handle's size already has the stored rotation applied.
  return std::pair{heif_image_handle_get_width(handle->get()), heif_image_handle_get_height(handle->get())};
}

}  // namespace kovane::native::image
