#pragma once

// The GIF way of an export: frames sampled at the GIF's rate, scaled (Lanczos) within its width
// cap, a palette made from all of them, then the frames mapped onto it and written, looping. The
// scaling and the mapping run on worker threads, a frame that repeats the one before it is
// scaled and mapped once, and the frames are kept packed between the passes instead of being
// rendered twice. Progress at every fifth frame of each pass, from 0, each pass over its share;
// the job's cancel checked before every frame.

#include <cstddef>
#include <cstdint>
#include <optional>

#include "bridge/NativeError.h"
#include "export/ExportJob.h"
#include "export/OutputSettings.h"
#include "render/ExportSource.h"

namespace kovane::native {

struct GifSettings {
  int fps = 15;        // 10, 15 or 20
  int maxWidth = 960;  // 480, 720, 960 or 1280; the height at most four times that
  friend bool operator==(const GifSettings&, const GifSettings&) = default;
};

// Values outside the offered ones (or none) give 15 frames a second and 960 pixels.
GifSettings gifSettings(std::optional<std::int64_t> fps, std::optional<std::int64_t> maxWidth);

// The picture scaled to fit the width cap and four times it in height, never enlarged; its sides
// as they come, odd ones too.
PictureSize gifSize(PictureSize picture, int maxWidth);

// Packed frames a GIF keeps between its two passes, in bytes (a minute of a screen recording at
// 960 pixels packs to a few tens of megabytes); past it the frames are rendered a second time.
inline constexpr std::size_t kGifKeptBytes = std::size_t{320} << 20;

NativeStatus writeGif(ExportJob& job, const render::ExportSource& source, GifSettings settings,
                      std::size_t keptBytesLimit = kGifKeptBytes);

}  // namespace kovane::native
