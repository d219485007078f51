// A GIF file lets go of everything it held however it ends: finished, cancelled, or dropped after
// a failure. Its muxer keeps each frame's packet until the next frame comes, and the last one
// until its trailer, so a cancelled GIF export used to keep its last frame for good.

#include <malloc.h>

#include <gtest/gtest.h>

extern "C" {
#include <libavutil/frame.h>
}

#include <cstdint>
#include <functional>
#include <random>

#include "native/media_fixtures.h"
#include "platform/ffmpeg/GifEncoding.h"
#include "platform/ffmpeg/Handles.h"

namespace kovane::native::ffmpeg {
namespace {

constexpr int kWidth = 320;
constexpr int kHeight = 240;

// A palette picture of noise, which packs into a packet about as large as the picture.
FramePtr noise() {
  FramePtr frame(av_frame_alloc());
  frame->format = AV_PIX_FMT_PAL8;
  frame->width = kWidth;
  frame->height = kHeight;
  if (av_frame_get_buffer(frame.get(), 0) < 0) return nullptr;
  std::mt19937 random(7);
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) frame->data[0][y * frame->linesize[0] + x] = static_cast<std::uint8_t>(random());
  }
  auto* palette = reinterpret_cast<std::uint32_t*>(frame->data[1]);
  for (std::uint32_t i = 0; i < 256; ++i) palette[i] = 0xff000000u | (i * 0x010101u);
  return frame;
}

// Bytes the allocator has handed out and not had back, in every arena and mapping.
std::int64_t inUse() {
  const struct mallinfo2 info = mallinfo2();
  return static_cast<std::int64_t>(info.uordblks + info.hblkhd);
}

TEST(GifFile, LetsGoOfItsFramesHoweverItEnds) {
  testing::ScratchDir dir;
  const FramePtr frame = noise();
  ASSERT_TRUE(frame);
  struct Case {
    const char* name;
    std::function<void(GifFile&)> end;
  };
  const Case cases[] = {
      {"finished", [](GifFile& file) { EXPECT_TRUE(file.finish()); }},
      {"cancelled", [](GifFile& file) { file.cancel(); }},
      {"dropped", [](GifFile&) {}},
  };
  // Bytes still held once a GIF of one frame has ended as `end` says and is gone.
  auto heldAfter = [&](const Case& c) {
    const std::int64_t before = inUse();
    {
      auto file = GifFile::create(dir.path() / (std::string(c.name) + ".gif"), kWidth, kHeight, 15);
      EXPECT_TRUE(file);
      if (!file) return std::int64_t{0};
      EXPECT_TRUE((*file)->write(frame.get(), 0));
      c.end(**file);
    }
    return inUse() - before;
  };
  heldAfter(cases[0]);  // the codec's and muxer's tables are made once, on the first use
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A frame's packet is some 110 kB here; what stays is the allocator's own change of a few bytes.
    EXPECT_LT(heldAfter(c), 16 * 1024);
  }
}

}  // namespace
}  // namespace kovane::native::ffmpeg
