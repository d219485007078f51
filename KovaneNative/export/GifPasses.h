#pragma once

// The two passes of a GIF over its rendered frames. The first scales every frame into the GIF's
// colours on worker threads and counts them, in order, into one palette; the second maps the
// frames onto that palette on worker threads and writes them, in order. A frame that repeats the
// one before it is scaled and mapped once. Between the passes the frames are kept packed while
// they fit the budget; past it they are rendered a second time. Runs on the job's thread, with
// the job's cancel checked before every frame.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

#include "bridge/NativeError.h"
#include "export/ExportJob.h"
#include "export/OutputSettings.h"
#include "render/FrameSource.h"

namespace kovane::native {

struct GifPasses {
  PictureSize size;  // the GIF's
  int fps = 15;
  std::int64_t frames = 0;  // how many the source renders
  std::size_t keptBytesLimit = 0;
  // A new source of the GIF's frames, each time from the first (with repeats marked).
  std::function<std::unique_ptr<render::FrameSource>()> open;
};

// Writes the GIF into the job's working file.
NativeStatus writeGifFrames(ExportJob& job, const GifPasses& passes);

}  // namespace kovane::native
