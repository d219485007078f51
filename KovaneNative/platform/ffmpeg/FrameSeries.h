#pragma once

// Pictures of one video at many times, decoded in one forward pass: what the editor shows while its
// playhead is dragged. This header does not include FFmpeg.

#include <cstddef>
#include <filesystem>
#include <functional>
#include <vector>

#include "bridge/NativeError.h"
#include "platform/image/ImageCodec.h"

namespace kovane::native::ffmpeg {

// For each time of `times` (ascending seconds) the latest picture at or before it (the first one
// for times before it), scaled down to fit maxWidth × maxHeight, handed to `onPicture` in order.
// IoError "The video could not be read: <reason>" or "A frame could not be extracted: <reason>".
NativeStatus decodeFrameSeries(const std::filesystem::path& path, const std::vector<double>& times, int maxWidth,
                               int maxHeight,
                               const std::function<void(std::size_t, const image::RgbImage&)>& onPicture);

}  // namespace kovane::native::ffmpeg
