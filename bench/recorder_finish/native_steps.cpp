#include "recorder_finish/native_steps.h"

#include "platform/ffmpeg/MovieWriter.h"

namespace kovane::bench {

std::string rewrite_as_regular_movie(const std::string& path) {
  auto done = native::ffmpeg::rewriteAsRegularMovie(path);
  return done ? std::string() : done.error().message;
}

}  // namespace kovane::bench
