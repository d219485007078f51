/*
 * Passes the native layer's movie steps on as plain strings, empty on success, and makes a roomy
 * copy by writing the first two boxes, then the room, then the rest of the input.
 */
#include "recorder_finish/native_steps.h"

extern "C" {
#include <libavformat/avio.h>
}

#include <fstream>
#include <iterator>
#include <vector>

#include "platform/ffmpeg/IndexInPlace.h"
#include "platform/ffmpeg/MovieWriter.h"

namespace kovane::bench {
namespace {

// Big-endian, as MP4 box sizes are: bytes 00 00 00 1C give 28.
std::uint32_t read32(const unsigned char* p) {
  return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}

}  // namespace

std::string make_regular_movie(const std::string& path) {
  auto done = native::ffmpeg::makeRegularMovie(path);
  return done ? std::string() : done.error().message;
}

std::string copy_as_regular_movie(const std::string& path) {
  auto done = native::ffmpeg::rewriteAsRegularMovie(path);
  return done ? std::string() : done.error().message;
}

std::string add_index_room(const std::string& from, const std::string& to) {
  std::ifstream in(from, std::ios::binary);
  // ftyp and moov: the two boxes the room goes after.
  std::vector<unsigned char> head;
  for (int box = 0; box < 2; ++box) {
    unsigned char size[8];
    if (!in.read(reinterpret_cast<char*>(size), 8)) return "the movie is too short";
    const std::uint32_t length = read32(size);
    // The size counts its own 8-byte header, so a smaller one would make length - 8 wrap around.
    if (length < 8) return "the movie does not start with plain boxes";
    head.insert(head.end(), size, size + 8);
    // A length of 28 adds 20 bytes here, and the read below fills just that new tail.
    head.resize(head.size() + length - 8);
    if (!in.read(reinterpret_cast<char*>(head.data() + head.size() - (length - 8)), length - 8)) return "short box";
  }
  AVIOContext* out = nullptr;
  if (avio_open(&out, to.c_str(), AVIO_FLAG_WRITE) < 0) return "the copy could not be made";
  avio_write(out, head.data(), static_cast<int>(head.size()));
  native::ffmpeg::writeIndexRoom(*out);
  std::vector<char> buffer(1 << 20);
  // A short last block fails the read yet leaves its bytes in gcount(), so the second test keeps
  // the file's tail.
  while (in.read(buffer.data(), static_cast<std::streamsize>(buffer.size())) || in.gcount() > 0) {
    avio_write(out, reinterpret_cast<unsigned char*>(buffer.data()), static_cast<int>(in.gcount()));
  }
  // avio_write returns nothing; its error stays in the context, which avio_closep frees.
  const int error = out->error;
  avio_closep(&out);
  return error < 0 ? "the copy could not be written" : std::string();
}

}  // namespace kovane::bench
