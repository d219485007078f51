/*
 * Turns an export preset, or a planned size target, into the numbers a movie writer is opened
 * with, without touching a file or an encoder itself. movieSettings picks the file type first,
 * then takes one of three ways out: sound only, the target's bit rates, or the preset's encoder
 * with its quality. The last two size the picture through targetVideoSize or fitInBox, and both
 * round each side with evenAtLeastTwo. checkCompatible then takes the finished settings and puts a
 * refusal into words.
 */
#include "export/OutputSettings.h"

#include <algorithm>
#include <cmath>

namespace kovane::native {
namespace {

// The negated test also catches NaN, which fails every comparison, and the cap at 1e6 keeps the
// cast to int in range. An odd or fractional side rounds down: 641.5 gives 640.
int evenAtLeastTwo(double side) {
  if (!(side >= 2)) return 2;
  return std::max(2, 2 * static_cast<int>(std::floor(std::min(side, 1e6) / 2)));
}

// The constant rate factors and speeds were chosen by encoding screen recordings and camera
// footage at each preset (see the README): the smallest files that keep text sharp at the size.
PresetEncoder h264(PictureSize box, int quality, std::string speed) {
  return PresetEncoder{VideoCodec::h264, false, box, quality, std::move(speed)};
}

}  // namespace

OutputType outputType(ExportPreset preset, ContainerFormat container) {
  switch (preset) {
    case ExportPreset::audioOnly: return OutputType::m4a;
    case ExportPreset::prores4444: return OutputType::mov;
    case ExportPreset::gif: return OutputType::gif;
    default: return container == ContainerFormat::mov ? OutputType::mov : OutputType::mp4;
  }
}

std::string_view mimeType(OutputType type) {
  switch (type) {
    case OutputType::mp4: return "video/mp4";
    case OutputType::mov: return "video/quicktime";
    case OutputType::m4a: return "audio/mp4";
    case OutputType::gif: return "image/gif";
  }
  return "video/mp4";
}

PictureSize fitInBox(PictureSize picture, PictureSize box) {
  double scale = 1;
  if (box.width > 0 && box.height > 0 && picture.width > 0 && picture.height > 0) {
    // The 1.0 in the list is what forbids enlarging. A 1283 x 1080 picture in a 960 x 540 box gets
    // the smaller of 0.748 and 0.5, so it becomes 641.5 x 540, and then 640 x 540.
    scale = std::min(
        {1.0, static_cast<double>(box.width) / picture.width, static_cast<double>(box.height) / picture.height});
  }
  return {evenAtLeastTwo(picture.width * scale), evenAtLeastTwo(picture.height * scale)};
}

PictureSize targetVideoSize(std::int64_t maxHeight, double renderWidth, double renderHeight) {
  const double h = static_cast<double>(std::max<std::int64_t>(maxHeight, 2));
  // NaN has to be tested apart, as std::max(NaN, 2.0) returns its first argument and the NaN would
  // reach the scale.
  const double width = std::isnan(renderWidth) ? 2 : std::max(renderWidth, 2.0);
  const double height = std::isnan(renderHeight) ? 2 : std::max(renderHeight, 2.0);
  const double scale = std::min(4096 / width, std::min(h / height, 1.0));
  return {evenAtLeastTwo(width * scale), evenAtLeastTwo(height * scale)};
}

PresetEncoder presetEncoder(ExportPreset preset, bool hevcAvailable) {
  switch (preset) {
    case ExportPreset::small: return h264({960, 540}, 23, "fast");
    case ExportPreset::p1080: return h264({1920, 1080}, 21, "fast");
    case ExportPreset::k4:
      if (hevcAvailable) return PresetEncoder{VideoCodec::hevc, false, {3840, 2160}, 24, "fast"};
      return h264({3840, 2160}, 21, "fast");
    case ExportPreset::prores4444: return PresetEncoder{VideoCodec::prores422, true, {}, std::nullopt, ""};
    default: return h264({}, 18, "medium");  // high_quality, and what a movie of the other presets needs
  }
}

ffmpeg::MovieSettings movieSettings(ExportPreset preset, ContainerFormat container, PictureSize picture, int fps,
                                    bool sound, const std::optional<ExportTargetPlan>& target, bool hevcAvailable) {
  ffmpeg::MovieSettings settings;
  const OutputType type = outputType(preset, container);
  settings.container = type == OutputType::mov ? ContainerFormat::mov : ContainerFormat::mp4;
  settings.fps = std::clamp(fps, 1, 240);
  settings.frameGrid = true;  // one picture per frame of the rate
  settings.audioTracks = sound ? 1 : 0;
  // Sound alone leaves here, before the target is looked at, so a size target has no effect on
  // this preset.
  if (preset == ExportPreset::audioOnly) {
    settings.video = false;
    settings.m4a = true;
    return settings;
  }
  settings.reorderFrames = true;
  settings.timedKeyframes = false;
  settings.keyframeIntervalSeconds = 2;
  if (target) {
    const PictureSize size = targetVideoSize(target->maxHeight, picture.width, picture.height);
    settings.width = size.width;
    settings.height = size.height;
    settings.codec = VideoCodec::h264;
    settings.preset = "fast";
    // The host plans 250 to 40000 kbit/s; anything else is held to what an encoder can take.
    const std::int64_t video = std::clamp<std::int64_t>(target->videoKbps, 1, 10'000'000) * 1000;
    // The clamp comes before the multiplication, so a huge plan can't overflow. A plan of 5000
    // kbit/s gives a rate of 5,000,000 bit/s, and a ceiling and buffer of 6,000,000.
    settings.bitrate = video;
    settings.maxBitrate = static_cast<std::int64_t>(std::llround(static_cast<double>(video) * 1.2));
    settings.bufferBits = settings.maxBitrate;
    // A plan with no audio rate drops the track even when the caller asked for sound.
    if (target->audioKbps <= 0) {
      settings.audioTracks = 0;
    } else {
      settings.audioBitrate = std::min<std::int64_t>(target->audioKbps, 512) * 1000;
    }
    return settings;
  }
  const PresetEncoder encoder = presetEncoder(preset, hevcAvailable);
  const PictureSize size = fitInBox(picture, encoder.box);
  settings.width = size.width;
  settings.height = size.height;
  settings.codec = encoder.codec;
  settings.proresAlpha = encoder.proresAlpha;
  settings.quality = encoder.quality;
  // ProRes has no speed of its own; the empty string leaves the writer's default in place.
  if (!encoder.speed.empty()) settings.preset = encoder.speed;
  settings.pcmAudio = encoder.codec == VideoCodec::prores422;
  return settings;
}

NativeStatus checkCompatible(ExportPreset preset, const ffmpeg::MovieSettings& settings, OutputType type) {
  if (ffmpeg::MovieWriter::check(settings)) return {};
  return std::unexpected(NativeError(ErrorCode::exportFailed, "The " + std::string(wireName(preset)) +
                                                                  " preset is not compatible with this input and the " +
                                                                  std::string(mimeType(type)) + " file type"));
}

}  // namespace kovane::native
