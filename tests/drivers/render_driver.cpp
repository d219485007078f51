// Renders a recording with edits from the command line, for tests and benchmarks:
//
//   render-driver INPUT EDITS_JSON OUTPUT [--at SECONDS] [--cursor PATH] [--camera SCREEN CAMERA]
//                 [--workers N]
//
// EDITS_JSON is the edit document as the native layer decodes it (the text itself, or the path
// of a file holding it). OUTPUT is an MP4 (H.264 and AAC), a PNG of the frame at output time
// SECONDS with --at, or "-" to render every frame and sample without writing them. One JSON line
// goes to standard output: {"duration": seconds, "frames": count, "warnings": [...]}, or
// {"error": {"code": ..., "message": ...}}. Log lines go to stderr.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include <spdlog/sinks/stdout_sinks.h>
#include <spdlog/spdlog.h>
#include <nlohmann/json.hpp>

#include "bridge/EditModels.h"
#include "platform/ffmpeg/FrameScaling.h"
#include "platform/ffmpeg/MovieWriter.h"
#include "render/EditedComposition.h"
#include "render/Ticks.h"

namespace {

using namespace kovane::native;
using nlohmann::json;

int failWith(const NativeError& error) {
  std::cout << json{{"error", {{"code", std::string(rawValue(error.code))}, {"message", error.message}}}}.dump()
            << std::endl;
  return 1;
}

int usage() {
  return failWith(NativeError(ErrorCode::invalidRequest,
                              "usage: render-driver INPUT EDITS_JSON OUTPUT [--at SECONDS] [--cursor PATH] "
                              "[--camera SCREEN CAMERA] [--workers N]"));
}

std::string editsText(const std::string& argument) {
  if (!argument.empty() && argument.front() == '{') return argument;
  std::ifstream in(argument);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Pulls every frame and sample without writing them; the frame count.
NativeResult<std::int64_t> renderWithoutWriting(const render::EditedComposition& composition, int workers) {
  std::int64_t frames = 0;
  if (auto source = composition.openFrames({}, workers)) {
    for (;;) {
      auto frame = source->next();
      if (!frame) return std::unexpected(frame.error());
      if (!*frame) break;
      ++frames;
    }
  }
  render::SoundMix mix(composition.openSound(), composition.durationTicks() * render::kSamplesPerTick);
  std::vector<float> block(4800 * 2);
  for (;;) {
    auto read = mix.read(block.data(), 4800);
    if (!read) return std::unexpected(read.error());
    if (*read == 0) break;
  }
  return frames;
}

// Writes the composition as an MP4 through the movie writer that capture and export share: the
// frames in order, the sound tracks and the music mixed into one AAC track kept up with them.
NativeResult<std::int64_t> writeMovie(const render::EditedComposition& composition, const std::string& path,
                                      int workers) {
  auto sources = composition.openSound();
  ffmpeg::MovieSettings settings;
  settings.path = path;
  settings.width = composition.renderWidth();
  settings.height = composition.renderHeight();
  settings.fps = composition.frameRate();
  settings.audioTracks = sources.empty() ? 0 : 1;
  if (const char* preset = std::getenv("KOVANE_RENDER_PRESET")) settings.preset = preset;
  if (const char* bitrate = std::getenv("KOVANE_RENDER_BITRATE")) settings.bitrate = std::stoll(bitrate);
  auto writer = ffmpeg::MovieWriter::open(settings);
  if (!writer) return std::unexpected(writer.error());
  render::SoundMix mix(std::move(sources), composition.durationTicks() * render::kSamplesPerTick);
  std::vector<float> block(4800 * 2);
  std::int64_t soundFrames = 0;
  auto soundUpTo = [&](std::int64_t frameLimit) -> NativeStatus {
    while (settings.audioTracks > 0 && soundFrames < frameLimit) {
      const auto want = static_cast<std::size_t>(std::min<std::int64_t>(4800, frameLimit - soundFrames));
      auto read = mix.read(block.data(), want);
      if (!read) return std::unexpected(read.error());
      if (*read == 0) break;
      auto written =
          (*writer)->writeAudio(0, block.data(), static_cast<int>(*read), soundFrames * 1000000 / render::kSampleRate);
      if (!written) return written;
      soundFrames += static_cast<std::int64_t>(*read);
    }
    return {};
  };
  std::int64_t frames = 0;
  if (auto source = composition.openFrames({}, workers)) {
    for (;;) {
      auto frame = source->next();
      if (!frame) return std::unexpected(frame.error());
      if (!*frame) break;
      auto opaque = ffmpeg::withoutAlpha(*(*frame)->picture);
      if (!opaque) return std::unexpected(NativeError::platform("out of memory"));
      AVFrame* picture = opaque->frame();
      const auto micros = static_cast<std::int64_t>(std::llround((*frame)->time * 1e6));
      auto sound = soundUpTo(static_cast<std::int64_t>((*frame)->time * render::kSampleRate) + 4800);
      if (!sound) return std::unexpected(sound.error());
      auto written = (*writer)->writeVideo(picture, micros);
      if (!written) return std::unexpected(written.error());
      ++frames;
    }
  }
  auto sound = soundUpTo(mix.totalFrames());
  if (!sound) return std::unexpected(sound.error());
  auto finished = (*writer)->finish(static_cast<std::int64_t>(std::llround(composition.durationSeconds() * 1e6)));
  if (!finished) return std::unexpected(finished.error());
  return frames;
}

}  // namespace

int main(int argc, char** argv) {
  spdlog::set_default_logger(spdlog::stderr_logger_mt("render-driver"));
  if (argc < 4) return usage();
  render::ComposeRequest request;
  request.recordingPath = argv[1];
  const std::string output = argv[3];
  std::optional<double> at;
  int workers = 0;
  for (int i = 4; i < argc; ++i) {
    const std::string option = argv[i];
    if (option == "--at" && i + 1 < argc) {
      at = std::stod(argv[++i]);
    } else if (option == "--cursor" && i + 1 < argc) {
      request.cursorTrackPath = argv[++i];
    } else if (option == "--camera" && i + 2 < argc) {
      request.cameraTrack = ExportCameraTrack{argv[i + 1], argv[i + 2]};
      i += 2;
    } else if (option == "--workers" && i + 1 < argc) {
      workers = std::stoi(argv[++i]);
    } else {
      return usage();
    }
  }
  auto edits = decodeParams<VideoEditsParams>(editsText(argv[2]));
  if (!edits) return failWith(edits.error());
  request.edits = std::move(*edits);
  // A single frame is rendered without sound or music, as a frame export is.
  if (at) request.includeAudio = request.includeMusic = false;
  auto composition = render::EditedComposition::compose(request);
  if (!composition) return failWith(composition.error());
  const auto& c = **composition;

  std::int64_t frames = 0;
  if (at) {
    auto source = c.openFrames({*at}, workers);
    if (!source) return failWith(NativeError(ErrorCode::exportFailed, "The recording has no picture"));
    auto frame = source->next();
    if (!frame) return failWith(frame.error());
    if (!*frame) return failWith(NativeError(ErrorCode::exportFailed, "No frame was rendered"));
    auto written = ffmpeg::writePng((*frame)->picture->view(), output);
    if (!written) return failWith(written.error());
    frames = 1;
  } else if (output == "-") {
    auto rendered = renderWithoutWriting(c, workers);
    if (!rendered) return failWith(rendered.error());
    frames = *rendered;
  } else {
    auto written = writeMovie(c, output, workers);
    if (!written) return failWith(written.error());
    frames = *written;
  }
  std::cout << json{{"duration", c.durationSeconds()}, {"frames", frames}, {"warnings", c.warnings()}}.dump()
            << std::endl;
  return 0;
}
