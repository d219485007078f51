#pragma once

// What each preset writes: its file type, the box its picture must fit, the encoder and its
// settings, and the same for a size target. Pure decisions; the writers carry them out.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "bridge/EditModels.h"
#include "bridge/NativeError.h"
#include "bridge/SharedModels.h"
#include "platform/ffmpeg/MovieWriter.h"

namespace kovane::native {

enum class OutputType { mp4, mov, m4a, gif };

// "audio_only" writes M4A and "prores4444" MOV whatever the container; "gif" a GIF.
OutputType outputType(ExportPreset preset, ContainerFormat container);
// How messages name the file type: "video/mp4", "video/quicktime", "audio/mp4", "image/gif".
std::string_view mimeType(OutputType type);

struct PictureSize {
  int width = 0;
  int height = 0;
  friend bool operator==(const PictureSize&, const PictureSize&) = default;
};

// The picture scaled to fit the box, never enlarged, both sides even and at least 2; no box
// (0 x 0) keeps the size, made even.
PictureSize fitInBox(PictureSize picture, PictureSize box);

// The size-target re-encoder's size: the height held to max_height (at least 2), the width to
// 4096, never enlarged, both sides even (rounded down) and at least 2.
PictureSize targetVideoSize(std::int64_t maxHeight, double renderWidth, double renderHeight);

// The encoder a movie preset uses and the box it fits; H.264 for every preset but "4k" (HEVC when
// the system has it) and "prores4444".
struct PresetEncoder {
  VideoCodec codec = VideoCodec::h264;
  bool proresAlpha = false;
  PictureSize box;  // 0 x 0: the source's own size
  std::optional<int> quality;
  std::string speed;
};
PresetEncoder presetEncoder(ExportPreset preset, bool hevcAvailable);

// The movie writer's settings for a preset at a picture size (the settings of a recording's
// writer where the preset says nothing). `target` replaces the preset's quality: H.264 at the
// planned rates with a ceiling of 1.2 times the rate over one second, a key frame every 2 s.
ffmpeg::MovieSettings movieSettings(ExportPreset preset, ContainerFormat container, PictureSize picture, int fps,
                                    bool sound, const std::optional<ExportTargetPlan>& target, bool hevcAvailable);

// ExportFailed "The <preset> preset is not compatible with this input and the <MIME> file type"
// when the encoder is missing or the container does not take what the preset writes.
NativeStatus checkCompatible(ExportPreset preset, const ffmpeg::MovieSettings& settings, OutputType type);

}  // namespace kovane::native
