#pragma once

// The edit document of one recording: everything the user did to it in the editor. A plain value
// owned by whoever read it; checking and writing work on copies. Times are seconds of the source
// recording (before trimming, cuts and speed changes); rectangles are fractions of the picture.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "database/caption_style.h"
#include "database/recording_tracks.h"
#include "database/transcripts.h"
#include "settings/enums.h"
#include "video/frame_style.h"

namespace kovane::video {

// The library keeps these records too (baked zooms, camera tracks, transcripts); one type each.
using database::CaptionSegment;
using database::CaptionStyle;
using database::CropRect;
using database::ExportCaptionFont;
using database::ExportCaptionPosition;
using database::ExportCaptionSize;
using database::ExportEasing;
using database::TimeRange;
using database::ZoomSegment;
using settings::CameraOverlayShape;

struct SpeedRegion {
  double start = 0;
  double end = 0;
  double speed = 1;  // times the document's own speed
  bool operator==(const SpeedRegion&) const = default;
};

enum class ExportTitlePosition : std::uint8_t { Top, Center, Bottom };
enum class ExportTitleSize : std::uint8_t { Small, Medium, Large };
enum class ExportRegionKind : std::uint8_t { Blur, Pixelate, Redact, Arrow, Rect, Highlight, Text };

struct TitleOverlay {
  std::string text;
  double start = 0;
  double end = 0;
  ExportTitlePosition position = ExportTitlePosition::Center;
  ExportTitleSize size = ExportTitleSize::Medium;
  bool operator==(const TitleOverlay&) const = default;
};

// A mark. For an arrow the rectangle runs from its tail (x, y) to its head (x + width,
// y + height), so width and height may be negative.
struct VideoRegion {
  ExportRegionKind kind = ExportRegionKind::Rect;
  double start = 0;
  double end = 0;
  CropRect rect;
  std::optional<std::string> color;
  std::optional<std::string> text;
  bool operator==(const VideoRegion&) const = default;
};

enum class ExportCameraLayoutKind : std::uint8_t { Overlay, CameraFull, SideBySide, ScreenOnly };
enum class ExportCameraSide : std::uint8_t { Left, Right };
enum class ExportBlurQuality : std::uint8_t { Balanced, Accurate };

struct CameraPlacement {
  double x = 0;  // centre of the camera box
  double y = 0;
  double size = 0;  // height, as a fraction of the picture's shorter side
  bool operator==(const CameraPlacement&) const = default;
};

struct CameraLayout {
  double start = 0;
  double end = 0;
  ExportCameraLayoutKind kind = ExportCameraLayoutKind::Overlay;
  ExportCameraSide side = ExportCameraSide::Right;
  bool cut_in = false;
  bool operator==(const CameraLayout&) const = default;
};

struct BackgroundBlur {
  double strength = 0;
  ExportBlurQuality quality = ExportBlurQuality::Balanced;
  bool operator==(const BackgroundBlur&) const = default;
};

struct CameraEdits {
  CameraPlacement placement;
  CameraOverlayShape shape = CameraOverlayShape::Circle;
  bool border = false;
  double shadow = 0;
  bool mirror = false;
  std::vector<CameraLayout> layouts;
  double transition = 0.3;  // seconds
  std::optional<BackgroundBlur> background_blur;
  bool operator==(const CameraEdits&) const = default;
};

struct AudioFades {
  double fade_in = 0;
  double fade_out = 0;
  double cut_fade = 0;
  bool operator==(const AudioFades&) const = default;
};

struct MusicDuck {
  double amount = 0;
  double threshold_db = -35;
  bool operator==(const MusicDuck&) const = default;
};

struct MusicTrack {
  std::string path;
  double volume = 0;
  double fade_in = 0;
  double fade_out = 0;
  bool repeat = false;
  double offset = 0;  // seconds into the music file
  std::optional<MusicDuck> duck;
  bool operator==(const MusicTrack&) const = default;
};

struct CaptionTrack {
  std::vector<CaptionSegment> segments;
  CaptionStyle style;
  bool burn_in = false;
  bool operator==(const CaptionTrack&) const = default;
};

// The keystroke labels the renderer draws: a track file and the labels not to draw.
struct ExportKeystrokes {
  std::string track_path;
  std::vector<std::uint32_t> hidden;
  bool operator==(const ExportKeystrokes&) const = default;
};

struct VideoEdits {
  std::vector<TimeRange> cuts;
  double speed = 1;
  double volume = 1;
  std::optional<CropRect> crop;
  std::vector<TitleOverlay> titles;
  std::optional<FrameStyle> frame;
  std::vector<ZoomSegment> zooms;
  std::optional<CursorStyle> cursor;
  std::vector<SpeedRegion> speed_regions;
  std::vector<VideoRegion> regions;
  std::optional<CameraEdits> camera;
  std::optional<AudioFades> fades;
  std::optional<MusicTrack> music;
  std::optional<CaptionTrack> captions;
  // Never read from JSON: an export fills it from the recording just before writing.
  std::optional<ExportKeystrokes> keystrokes;
  bool operator==(const VideoEdits&) const = default;
};

}  // namespace kovane::video
