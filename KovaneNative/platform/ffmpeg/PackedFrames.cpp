/*
 * Turns a BGRA frame into one zstd block and back. pack drops any row padding, compresses into a
 * reused scratch buffer and hands out a copy of just the bytes used; unpack decompresses into a
 * pooled frame, spacing the rows out again if that frame has padding. Both directions share the
 * rows buffer in State, so calls on one packer must not overlap.
 */
#include "platform/ffmpeg/PackedFrames.h"

#include <zstd.h>

#include <cstring>

#include "platform/ffmpeg/Handles.h"
#include "platform/ffmpeg/PooledFrames.h"

namespace kovane::native::ffmpeg {
namespace {

// The fastest level: screen pictures still pack to a few per cent, and packing costs less than
// drawing the frame again.
constexpr int kLevel = 1;

}  // namespace

struct ZstdCompressFree {
  void operator()(ZSTD_CCtx* c) const { ZSTD_freeCCtx(c); }
};
struct ZstdDecompressFree {
  void operator()(ZSTD_DCtx* c) const { ZSTD_freeDCtx(c); }
};

struct FramePacker::State {
  std::unique_ptr<ZSTD_CCtx, ZstdCompressFree> compress{ZSTD_createCCtx()};
  std::unique_ptr<ZSTD_DCtx, ZstdDecompressFree> decompress{ZSTD_createDCtx()};
  std::vector<std::uint8_t> rows;     // a frame's rows without their padding
  std::vector<std::uint8_t> scratch;  // room for the worst case of packing
  std::unique_ptr<BgraFramePool> frames;
};

FramePacker::FramePacker() : state_(std::make_unique<State>()) {}
FramePacker::~FramePacker() = default;

std::shared_ptr<const PackedFrame> FramePacker::pack(const AVFrame* bgra) {
  State& s = *state_;
  if (!s.compress) return nullptr;
  const std::size_t row = static_cast<std::size_t>(bgra->width) * 4;
  const std::size_t size = row * static_cast<std::size_t>(bgra->height);
  const std::uint8_t* source = bgra->data[0];
  // A width of 100 gives a 400-byte row; with a linesize of 448, the 48 bytes of padding are left
  // out, so the packed form does not depend on the source's alignment. When the two are equal the
  // frame's own memory is compressed without a copy.
  if (static_cast<std::size_t>(bgra->linesize[0]) != row) {
    s.rows.resize(size);
    for (int y = 0; y < bgra->height; ++y) {
      std::memcpy(s.rows.data() + row * static_cast<std::size_t>(y),
                  bgra->data[0] + static_cast<std::ptrdiff_t>(y) * bgra->linesize[0], row);
    }
    source = s.rows.data();
  }
  // With ZSTD_compressBound bytes of room, packing cannot fail for want of space, even when the
  // pixels do not shrink.
  s.scratch.resize(ZSTD_compressBound(size));
  const std::size_t packed =
      ZSTD_compressCCtx(s.compress.get(), s.scratch.data(), s.scratch.size(), source, size, kLevel);
  if (ZSTD_isError(packed) != 0) return nullptr;
  return std::make_shared<const PackedFrame>(
      std::vector<std::uint8_t>(s.scratch.begin(), s.scratch.begin() + static_cast<std::ptrdiff_t>(packed)),
      bgra->width, bgra->height);
}

FramePtr FramePacker::unpack(const PackedFrame& packed) {
  State& s = *state_;
  // A pool serves one frame size, so a packed frame of another size replaces it.
  if (!s.frames || s.frames->width() != packed.width_ || s.frames->height() != packed.height_) {
    s.frames = std::make_unique<BgraFramePool>(packed.width_, packed.height_);
  }
  FramePtr frame = s.frames->get();
  if (!frame || !s.decompress) return nullptr;
  const std::size_t row = static_cast<std::size_t>(packed.width_) * 4;
  const std::size_t size = row * static_cast<std::size_t>(packed.height_);
  const bool direct = static_cast<std::size_t>(frame->linesize[0]) == row;
  if (!direct) s.rows.resize(size);
  std::uint8_t* target = direct ? frame->data[0] : s.rows.data();
  const std::size_t made =
      ZSTD_decompressDCtx(s.decompress.get(), target, size, packed.bytes_.data(), packed.bytes_.size());
  // A block that decodes to fewer bytes than the frame holds is refused too, since the remaining
  // rows would show whatever the buffer held before.
  if (ZSTD_isError(made) != 0 || made != size) return nullptr;
  if (!direct) {
    for (int y = 0; y < packed.height_; ++y) {
      std::memcpy(frame->data[0] + static_cast<std::ptrdiff_t>(y) * frame->linesize[0],
                  s.rows.data() + row * static_cast<std::size_t>(y), row);
    }
  }
  return frame;
}

}  // namespace kovane::native::ffmpeg
