/*
 * Hands the bytes to files::writeWholeFile and prefixes its error for images, except the
 * kOutputExists message, which passes unchanged so callers can still recognise it.
 */
#include "platform/image/AtomicWrite.h"

#include <string>

namespace kovane::native::image {

NativeStatus writeFileAtomically(const std::filesystem::path& target, std::span<const std::uint8_t> bytes,
                                 files::AtTarget atTarget) {
  auto written = files::writeWholeFile(target, bytes, atTarget);
  if (!written && written.error().message != files::kOutputExists) {
    return fail(ErrorCode::ioError, "Failed to write image file: " + written.error().message);
  }
  return written;
}

}  // namespace kovane::native::image
