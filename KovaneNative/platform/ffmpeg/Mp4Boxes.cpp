/*
 * Works on MP4 boxes held in a byte vector, with their numbers stored big-endian. boxesIn lists
 * one level of the box tree; calling it again with a found box's body() and end() goes one level
 * down. A Box holds offsets rather than bytes, so slice and keepBox need the same buffer that
 * boxesIn walked. readAt and writeAt use explicit file offsets and leave the descriptor's own
 * position alone.
 */
#include "platform/ffmpeg/Mp4Boxes.h"

#include <unistd.h>

#include <cerrno>

namespace kovane::native::ffmpeg::mp4 {

std::uint32_t read32(const std::uint8_t* p) {
  return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}
std::uint64_t read64(const std::uint8_t* p) {
  return (std::uint64_t{read32(p)} << 32) | read32(p + 4);
}
void set32(std::uint8_t* p, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(v >> (24 - 8 * i));
}
void set64(std::uint8_t* p, std::uint64_t v) {
  set32(p, static_cast<std::uint32_t>(v >> 32));
  set32(p + 4, static_cast<std::uint32_t>(v));
}
void put32(Bytes& out, std::uint32_t v) {
  out.resize(out.size() + 4);
  set32(out.data() + out.size() - 4, v);
}
void put64(Bytes& out, std::uint64_t v) {
  out.resize(out.size() + 8);
  set64(out.data() + out.size() - 8, v);
}

std::optional<std::vector<Box>> boxesIn(const Bytes& data, std::uint64_t begin, std::uint64_t end) {
  std::vector<Box> out;
  for (std::uint64_t at = begin; at < end;) {
    if (end - at < 8) return std::nullopt;
    Box box{std::string(reinterpret_cast<const char*>(data.data() + at + 4), 4), at, read32(data.data() + at), 8};
    // A size field of 1 means the real size is a 64-bit number after the type, so the header takes
    // 4 + 4 + 8 = 16 bytes. A size of 0 means the box runs to the end of the range.
    if (box.size == 1) {
      if (end - at < 16) return std::nullopt;
      box.size = read64(data.data() + at + 8);
      box.header = 16;
    } else if (box.size == 0) {
      box.size = end - at;
    }
    // A size below the header could stop the walk from advancing. Comparing with end - at, instead
    // of adding to `at`, keeps a huge 64-bit size from wrapping round.
    if (box.size < box.header || box.size > end - at) return std::nullopt;
    out.push_back(box);
    at += box.size;
  }
  return out;
}

// The result points into `boxes`, so it must not outlive that vector.
const Box* find(const std::vector<Box>& boxes, std::string_view type) {
  for (const auto& box : boxes) {
    if (box.type == type) return &box;
  }
  return nullptr;
}

Bytes slice(const Bytes& data, const Box& box) {
  return Bytes(data.begin() + static_cast<std::ptrdiff_t>(box.start),
               data.begin() + static_cast<std::ptrdiff_t>(box.end()));
}

void keepBox(Bytes& out, const Bytes& data, const Box& box) {
  out.insert(out.end(), data.begin() + static_cast<std::ptrdiff_t>(box.start),
             data.begin() + static_cast<std::ptrdiff_t>(box.end()));
}

Bytes boxOf(std::string_view type, const Bytes& body) {
  Bytes out;
  // The size counts the 8 header bytes too: a 12-byte body gives 20.
  put32(out, static_cast<std::uint32_t>(body.size() + 8));
  out.insert(out.end(), type.begin(), type.end());
  out.insert(out.end(), body.begin(), body.end());
  return out;
}

std::optional<Bytes> readAt(int fd, std::uint64_t at, std::uint64_t size) {
  Bytes out(size);
  std::uint64_t done = 0;
  while (done < size) {
    const ssize_t n = ::pread(fd, out.data() + done, size - done, static_cast<off_t>(at + done));
    if (n < 0 && errno == EINTR) continue;
    // Zero means the file ended before `size` bytes came.
    if (n <= 0) return std::nullopt;
    done += static_cast<std::uint64_t>(n);
  }
  return out;
}

bool writeAt(int fd, std::uint64_t at, const std::uint8_t* data, std::size_t size) {
  std::size_t done = 0;
  while (done < size) {
    const ssize_t n = ::pwrite(fd, data + done, size - done, static_cast<off_t>(at + done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace kovane::native::ffmpeg::mp4
