/*
 * Decides whether a recording request can go ahead and how many pixels its source delivers.
 * validate_config works on values alone and returns at the first refusal, while capture_pixel_size
 * finds the source in lists handed to it. resolve_target fetches the one list the source needs and
 * passes it on; a device takes its size from find_screen_device instead. The two halves don't call
 * each other, so an area that passes validation can still be refused once its display is known.
 */
#include "recorder/checks.h"

#include <cmath>
#include <string>

#include "core/unicode_text.h"

namespace kovane::recorder {
namespace {

using Type = CaptureSource::Type;

AppError refuse(std::string message) {
  return AppError::invalid_request(std::move(message));
}

AppError unsupported(std::string message) {
  return AppError::not_supported(std::move(message));
}

// Counts bytes, both ends included, so an identifier that is present but empty fails a low of 1.
bool length_in(std::string_view text, std::size_t low, std::size_t high) {
  return text.size() >= low && text.size() <= high;
}

bool within(double value, double low, double high) {
  return value >= low && value <= high;  // false for NaN
}

// Rounded half away from zero and kept within 0 and the largest u32; NaN and negatives give 0.
std::uint32_t pixels(double value) {
  const double rounded = std::round(value);
  // Written as a negation so that NaN, which fails the comparison, also gives 0.
  if (!(rounded > 0)) return 0;
  // Clamps before the cast, because converting a double beyond the range of u32 is undefined.
  if (rounded >= 4'294'967'295.0) return 4'294'967'295u;
  return static_cast<std::uint32_t>(rounded);
}

}  // namespace

// The order decides which message is returned when several rules are broken, so moving a check
// changes what the caller sees.
AppStatus validate_config(const RecordingConfig& c, const native::SystemInfo& system) {
  const Type type = c.source.type;
  const bool screen = is_screen_source(c.source);
  if (type == Type::Camera) {
    // An absent identifier passes; only one that is given is measured.
    if (c.source.camera_id && !length_in(*c.source.camera_id, 1, 256)) {
      return std::unexpected(refuse("Invalid camera identifier."));
    }
    if (c.system_audio) {
      return std::unexpected(refuse("Camera Only recordings can't include system audio. Turn System Audio off."));
    }
    if (c.camera) return std::unexpected(refuse("The webcam overlay isn't used in Camera Only recordings."));
  }
  if (type == Type::Device) {
    if (!length_in(c.source.device_id, 1, 256)) return std::unexpected(refuse("Invalid video capture device identifier."));
    if (c.camera) return std::unexpected(refuse("The webcam overlay isn't used when recording a video capture device."));
  }
  // Camera and device sources with an overlay have already returned, which leaves the screen
  // sources to check here.
  if (screen && c.camera && c.camera->camera_id && !length_in(*c.camera->camera_id, 1, 256)) {
    return std::unexpected(refuse("Invalid camera identifier."));
  }
  // Applies whenever effects are given, even with the magnifier itself off.
  if (c.effects && !within(c.effects->magnifier_zoom, 1.5, 3.0)) {
    return std::unexpected(refuse("Magnifier zoom must be between 1.5× and 3×."));
  }
  if (c.fps != 24 && c.fps != 30 && c.fps != 60)
    return std::unexpected(refuse("Frame rate must be 24, 30, or 60 FPS."));
  if (!within(c.keyframe_interval_seconds, 0.5, 10.0)) {
    return std::unexpected(refuse("Keyframe interval must be between 0.5 and 10 seconds."));
  }
  if (c.bitrate_kbps && (*c.bitrate_kbps < 500 || *c.bitrate_kbps > 200'000)) {
    return std::unexpected(refuse("Bitrate must be between 500 and 200,000 kbps."));
  }
  if (type == Type::Area) {
    const Rect& r = c.source.rect;
    // NaN makes each comparison below false and would pass as a valid area, so it is tested apart.
    const bool numbers = !std::isnan(r.x) && !std::isnan(r.y) && !std::isnan(r.width) && !std::isnan(r.height);
    if (!numbers || r.x < 0 || r.y < 0 || r.width < 16 || r.height < 16 || std::isinf(r.width)) {
      return std::unexpected(refuse("The selected area is too small."));
    }
  }
  // Measured on the decoded text rather than on its UTF-8 bytes.
  if (c.title && text::decode_utf8_lossy(*c.title).size() > 200) {
    return std::unexpected(refuse("The title must be 200 characters or fewer."));
  }
  if (screen && !system.supports_screen_capture_kit) {
    return std::unexpected(unsupported("Screen recording requires a running X11 display."));
  }
  if (c.codec == VideoCodec::Hevc && !system.supports_hevc) {
    return std::unexpected(unsupported("HEVC encoding is not supported on this computer."));
  }
  if (c.codec == VideoCodec::Prores422 && !system.supports_prores) {
    return std::unexpected(unsupported("ProRes encoding is not supported on this computer."));
  }
  // Comes after the support check, so a computer without ProRes gets that refusal whatever the
  // container.
  if (c.codec == VideoCodec::Prores422 && c.container == ContainerFormat::Mp4) {
    return std::unexpected(refuse("ProRes recordings must use the MOV container."));
  }
  if (screen && c.system_audio && !system.supports_system_audio) {
    return std::unexpected(
        AppError::make(AppErrorCode::SystemAudioUnavailable, "System audio capture is not available on this computer."));
  }
  // Noise reduction skips this check, since the microphone then goes through another capture path.
  if (screen && c.microphone && !c.microphone_noise_reduction && !system.supports_microphone_capture) {
    return std::unexpected(unsupported(
        "Recording the microphone together with the screen requires a running sound server — or turn on Voice isolation, which "
        "uses a different capture path."));
  }
  return {};
}

// Each source kind reads one list at most: displays for a display or an area, windows for a
// window, so the caller may leave the other empty.
AppResult<PixelSize> capture_pixel_size(const CaptureSource& source, const std::vector<native::Display>& displays,
                                        const std::vector<native::CaptureWindow>& windows) {
  const auto display_gone = [] {
    return AppError::make(AppErrorCode::DisplayUnavailable, "The selected display is no longer available.");
  };
  const auto find_display = [&]() -> const native::Display* {
    for (const auto& display : displays) {
      if (display.id == source.display_id) return &display;
    }
    return nullptr;
  };
  switch (source.type) {
    case Type::Display: {
      const auto* display = find_display();
      if (!display) return std::unexpected(display_gone());
      return PixelSize{display->pixel_width, display->pixel_height};
    }
    case Type::Window:
      for (const auto& window : windows) {
        if (window.id != source.window_id) continue;
        // A scale that isn't positive counts as 2. A frame 800.25 wide at scale 2 gives 1600.5,
        // which pixels rounds to 1601.
        const double scale = window.scale_factor > 0 ? window.scale_factor : 2.0;
        return PixelSize{pixels(window.frame.width * scale), pixels(window.frame.height * scale)};
      }
      return std::unexpected(
          AppError::make(AppErrorCode::WindowUnavailable, "The selected window is no longer available."));
    case Type::Area: {
      const auto* display = find_display();
      if (!display) return std::unexpected(display_gone());
      const Rect& r = source.rect;
      // Compared in display units before scaling, with half a unit of slack: on a display 1440
      // wide, x 1000.4 plus width 440 passes and x 1001 is refused.
      if (r.x + r.width > display->width + 0.5 || r.y + r.height > display->height + 0.5) {
        return std::unexpected(refuse("The selected area extends beyond the display."));
      }
      const double scale = display->scale_factor > 0 ? display->scale_factor : 1.0;
      return PixelSize{pixels(r.width * scale), pixels(r.height * scale)};
    }
    // A fixed size; no list is searched and camera_id isn't looked at.
    case Type::Camera: return PixelSize{1920, 1080};
    case Type::Device: break;
  }
  return std::unexpected(AppError::make(AppErrorCode::NotFound, "Connect the video capture device and unlock it."));
}

// Takes its arguments by value because a coroutine may resume after the caller's own objects are
// gone.
runtime::Task<AppResult<PixelSize>> resolve_target(CoreRef core, CaptureSource source) {
  switch (source.type) {
    case Type::Display:
    case Type::Area: {
      auto displays = co_await native::enumerate_displays(core->native);
      if (!displays) co_return std::unexpected(std::move(displays.error()));
      co_return capture_pixel_size(source, *displays, {});
    }
    case Type::Window: {
      auto windows = co_await native::enumerate_windows(core->native);
      if (!windows) co_return std::unexpected(std::move(windows.error()));
      co_return capture_pixel_size(source, {}, *windows);
    }
    case Type::Camera: co_return capture_pixel_size(source, {}, {});
    case Type::Device: {
      auto device = co_await find_screen_device(core, source.device_id);
      if (!device) co_return std::unexpected(std::move(device.error()));
      co_return PixelSize{device->width, device->height};
    }
  }
  // Only a type outside the enumeration gets here, and it ends in the NotFound error.
  co_return capture_pixel_size(source, {}, {});
}

runtime::Task<AppResult<native::ScreenDevice>> find_screen_device(CoreRef core, std::string device_id) {
  auto list = co_await native::enumerate_screen_devices(core->native);
  if (!list) co_return std::unexpected(std::move(list.error()));
  for (auto& device : list->devices) {
    if (device.id == device_id) co_return std::move(device);
  }
  co_return std::unexpected(AppError::make(
      AppErrorCode::NotFound, list->guidance.empty()
                                  ? "That video capture device is no longer connected. Plug it back in and unlock it."
                                  : list->guidance));
}

}  // namespace kovane::recorder
