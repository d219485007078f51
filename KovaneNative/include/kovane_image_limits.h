#ifndef KOVANE_IMAGE_LIMITS_H
#define KOVANE_IMAGE_LIMITS_H

/* The largest picture the program reads. A file's header may claim any size, and a decoder
   allocates what the header claims before it finds out that the data is not there, so every
   reader of an image file, in the native layer and the host alike, checks the declared size
   against this bound before it decodes anything. C++ only. */

#ifdef __cplusplus

#include <cstdint>

namespace kovane::image_limits {

// 2^28 pixels (about 268 megapixels). Every real screen and photo is below it: four 8K screens in
// a row (30720 x 4320, 133 MP) or in two rows of two, a 200-megapixel phone photo (16320 x 12240),
// a scrolling capture 1920 pixels wide and 100,000 rows tall (192 MP). Its 32-bit picture (1 GiB)
// stays within what Cairo and pixman address (a signed 32-bit stride times the height, 2 GiB).
inline constexpr std::uint64_t kMaxPixels = std::uint64_t{1} << 28;

// Whether a picture of these sides claims more pixels than the bound (sides of 0 or less claim none).
constexpr bool exceeds(std::int64_t width, std::int64_t height) {
  if (width <= 0 || height <= 0) return false;
  const auto w = static_cast<std::uint64_t>(width);
  const auto h = static_cast<std::uint64_t>(height);
  return w > kMaxPixels || h > kMaxPixels / w;
}

}  // namespace kovane::image_limits

#endif

#endif
