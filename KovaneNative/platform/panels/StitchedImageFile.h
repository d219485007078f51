#pragma once

// Writes the stitched picture of a scrolling capture as PNG, JPEG or HEIC without joining it into
// one buffer first (PNG and JPEG take it row by row). The file is made as a working file beside
// the target (files::WorkingFile) and moved onto the target only if nothing is there yet; on any
// failure only the working file is removed.

#include <cstdint>
#include <filesystem>

#include "bridge/NativeError.h"
#include "bridge/SharedModels.h"
#include "panels/ScrollStitcher.h"

namespace kovane::native::panels::gtk {

// Whether this computer can write the format (HEIC needs an HEVC encoder).
bool canWrite(ImageFormat format);

// The written file's size. ScreenshotFailed "Failed to write image file" when writing fails; IoError
// "Output file already exists" when a file appeared at the target meanwhile.
NativeResult<std::uint64_t> writeStitched(const ScrollStitcher& picture, const std::filesystem::path& target,
                                          ImageFormat format);

}  // namespace kovane::native::panels::gtk
