#pragma once

// The boxes of an MP4 or QuickTime file, read from and made in memory, for the writers that set a
// movie's index themselves.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kovane::native::ffmpeg::mp4 {

using Bytes = std::vector<std::uint8_t>;

std::uint32_t read32(const std::uint8_t* p);
std::uint64_t read64(const std::uint8_t* p);
void set32(std::uint8_t* p, std::uint32_t v);
void set64(std::uint8_t* p, std::uint64_t v);
void put32(Bytes& out, std::uint32_t v);
void put64(Bytes& out, std::uint64_t v);

// A box: its type and where it lies (its header of `header` bytes included in `size`).
struct Box {
  std::string type;
  std::uint64_t start = 0;
  std::uint64_t size = 0;
  std::uint64_t header = 8;
  std::uint64_t body() const { return start + header; }
  std::uint64_t end() const { return start + size; }
};

// The boxes in bytes [begin, end) of `data`; none when one does not fit.
std::optional<std::vector<Box>> boxesIn(const Bytes& data, std::uint64_t begin, std::uint64_t end);

const Box* find(const std::vector<Box>& boxes, std::string_view type);

Bytes slice(const Bytes& data, const Box& box);

// Appends a box of `data` as it is.
void keepBox(Bytes& out, const Bytes& data, const Box& box);

// A box made of a type and its body.
Bytes boxOf(std::string_view type, const Bytes& body);

// `size` bytes of the file at `fd` from `at`; none when they cannot all be read.
std::optional<Bytes> readAt(int fd, std::uint64_t at, std::uint64_t size);
// Writes `size` bytes at `at`; false when they cannot all be written.
bool writeAt(int fd, std::uint64_t at, const std::uint8_t* data, std::size_t size);

}  // namespace kovane::native::ffmpeg::mp4
