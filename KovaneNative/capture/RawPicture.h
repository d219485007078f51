#pragma once

// A picture as a video capture device delivers it, before it becomes BGRA.

#include <cstddef>
#include <cstdint>

namespace kovane::native {

enum class RawPictureFormat {
  bgrx,   // blue, green, red, padding
  yuyv,   // packed 4:2:2
  nv12,   // 4:2:0, a luma plane then interleaved chroma
  mjpeg,  // one JPEG picture per frame
};

// FFmpeg's readers (the JPEG decoder, the scaler's vector code) may read this many bytes past the
// end of a picture; whoever hands one on keeps them readable (device buffers are whole pages).
inline constexpr std::size_t kRawPicturePadding = 64;

struct RawPicture {
  RawPictureFormat format = RawPictureFormat::bgrx;
  const std::uint8_t* data = nullptr;
  std::size_t size = 0;  // bytes used
  int width = 0;
  int height = 0;
  int stride = 0;  // bytes per row of the first plane; 0 for compressed pictures
};

}  // namespace kovane::native
