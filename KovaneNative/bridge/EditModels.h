/*
 * Holds the plain value types that carry edits from the wire to the renderer, the enums with their
 * wire strings, and the decodeFields overloads that fill the records from a ParamReader.
 * VideoEditsParams gathers the rest, with whole features as optional members, and its two
 * predicates tell callers how much work an edit set asks for. A SequenceClip wraps either a
 * recording with an edit set of its own or a still image. A new edit member needs a place in the
 * struct, in its decodeFields and, where it changes picture or sound, in the predicates; the
 * compiler does not tie these together.
 */
#pragma once

// The edit document of one recording as exports receive it, and the clips of a sequence.
// Decoding checks form only; the renderer decides what values outside the usual ranges do.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bridge/ParamDecoder.h"
#include "bridge/SharedModels.h"

namespace kovane::native {

// A size target planned by the host.
struct ExportTargetPlan {
  std::int64_t videoKbps = 0;
  std::int64_t audioKbps = 0;
  std::int64_t maxHeight = 0;
};

// The two files of a recording whose camera was kept apart.
struct ExportCameraTrack {
  std::string screenPath;
  std::string cameraPath;

  friend bool operator==(const ExportCameraTrack&, const ExportCameraTrack&) = default;
};

// Both ends are in seconds, as the decoder's time check treats them. Each is checked alone;
// decoding does not compare start with end.
struct ExportTimeRange {
  double start = 0;
  double end = 0;

  // Doubles are compared exactly here and in the records below: 0.1 + 0.2 differs from 0.3, and a
  // record holding NaN is not equal even to itself.
  friend bool operator==(const ExportTimeRange&, const ExportTimeRange&) = default;
};

// Fractions of the source frame.
struct ExportCrop {
  double x = 0;
  double y = 0;
  double width = 0;
  double height = 0;

  friend bool operator==(const ExportCrop&, const ExportCrop&) = default;
};

enum class ExportTitlePosition { top, center, bottom };
enum class ExportTitleSize { small, medium, large };
enum class ExportEasing { smooth, linear };
enum class ExportCursorLook { system, outline, dot };
enum class FrameImageFit { fill, fit };
enum class FrameDevice { phone, tablet };
enum class ExportRegionKind { blur, pixelate, redact, arrow, rect, highlight, text };
enum class ExportCaptionSize { small, medium, large };
// Here bottom is value 0, while ExportTitlePosition starts with top, so a cast between the two
// enums would swap meanings.
enum class ExportCaptionPosition { bottom, top };
enum class ExportCaptionFont { system, rounded, serif, mono };
enum class ExportCameraLayoutKind { overlay, cameraFull, sideBySide, screenOnly };
enum class ExportCameraSide { left, right };
// Each kWireNames array in this header lists its strings in the order of the enumerators, so a
// value added to an enum needs its string at the same position and a larger array size. If the
// size is raised but the string forgotten, the code still compiles and the last entry is an empty
// view.
template <>
inline constexpr std::array<std::string_view, 3> kWireNames<ExportTitlePosition>{"top", "center", "bottom"};
template <>
inline constexpr std::array<std::string_view, 3> kWireNames<ExportTitleSize>{"small", "medium", "large"};
template <>
inline constexpr std::array<std::string_view, 2> kWireNames<ExportEasing>{"smooth", "linear"};
template <>
inline constexpr std::array<std::string_view, 3> kWireNames<ExportCursorLook>{"system", "outline", "dot"};
template <>
inline constexpr std::array<std::string_view, 2> kWireNames<FrameImageFit>{"fill", "fit"};
template <>
inline constexpr std::array<std::string_view, 2> kWireNames<FrameDevice>{"phone", "tablet"};
template <>
inline constexpr std::array<std::string_view, 7> kWireNames<ExportRegionKind>{"blur", "pixelate",  "redact", "arrow",
                                                                              "rect", "highlight", "text"};
template <>
inline constexpr std::array<std::string_view, 3> kWireNames<ExportCaptionSize>{"small", "medium", "large"};
template <>
inline constexpr std::array<std::string_view, 2> kWireNames<ExportCaptionPosition>{"bottom", "top"};
template <>
inline constexpr std::array<std::string_view, 4> kWireNames<ExportCaptionFont>{"system", "rounded", "serif", "mono"};
// The wire strings use underscores where the enumerators use capitals: cameraFull travels as
// camera_full.
template <>
inline constexpr std::array<std::string_view, 4> kWireNames<ExportCameraLayoutKind>{"overlay", "camera_full",
                                                                                    "side_by_side", "screen_only"};
template <>
inline constexpr std::array<std::string_view, 2> kWireNames<ExportCameraSide>{"left", "right"};

struct ExportTitle {
  std::string text;
  double start = 0;
  double end = 0;
  ExportTitlePosition position = ExportTitlePosition::center;
  ExportTitleSize size = ExportTitleSize::medium;

  friend bool operator==(const ExportTitle&, const ExportTitle&) = default;
};

struct ExportZoom {
  double start = 0;
  double end = 0;
  // Shares the crop record, so the zoomed area is also given in fractions of the source frame.
  ExportCrop rect;
  ExportEasing easing = ExportEasing::smooth;

  friend bool operator==(const ExportZoom&, const ExportZoom&) = default;
};

struct ExportCursor {
  // With draw false, isNoOp and needsVideoComposition treat the whole record as absent, whatever
  // the other members hold.
  bool draw = false;
  double smoothing = 0;
  double size = 1.0;
  std::optional<double> hideIdleSeconds;
  bool motionBlur = false;
  ExportCursorLook look = ExportCursorLook::system;

  friend bool operator==(const ExportCursor&, const ExportCursor&) = default;
};

// A stretch of time with its own speed. One region is enough to make isNoOp false, even at speed
// 1, but it does not by itself call for the per-frame renderer.
struct ExportSpeedRegion {
  double start = 0;
  double end = 0;
  double speed = 1;

  friend bool operator==(const ExportSpeedRegion&, const ExportSpeedRegion&) = default;
};

// The predicates test only that this record is present, so one with an empty track path still
// counts as an edit.
struct ExportKeystrokes {
  std::string trackPath;
  std::vector<std::int64_t> hidden;

  friend bool operator==(const ExportKeystrokes&, const ExportKeystrokes&) = default;
};

// A tagged record kept flat: kind tells which members were read, and the others keep the initial
// values given here. Equality looks at all members, the unread ones included, so code that changes
// kind on an existing object should reset the rest as well.
struct FrameBackground {
  enum class Kind { solid, gradient, image, transparent };
  Kind kind = Kind::transparent;
  std::string color = "#000000";  // solid, image
  std::string from;               // gradient
  std::string to;                 // gradient
  double angle = 0;               // gradient
  std::string path;               // image
  FrameImageFit fit = FrameImageFit::fill;
  double blur = 0;

  friend bool operator==(const FrameBackground&, const FrameBackground&) = default;
};
// Stands after the struct and at namespace scope because the nested Kind cannot be named before
// FrameBackground is defined.
template <>
inline constexpr std::array<std::string_view, 4> kWireNames<FrameBackground::Kind>{"solid", "gradient", "image",
                                                                                   "transparent"};

struct ExportFrame {
  FrameBackground background;
  double padding = 0;
  double radius = 0;
  double shadow = 0;
  std::optional<double> aspect;
  std::optional<FrameDevice> device;

  friend bool operator==(const ExportFrame&, const ExportFrame&) = default;
};

struct ExportRegion {
  ExportRegionKind kind = ExportRegionKind::rect;
  double start = 0;
  double end = 0;
  ExportCrop rect;
  // The decoder reads colour and text in the same way for each region kind, so kind alone does not
  // tell whether they are set.
  std::optional<std::string> color;
  std::optional<std::string> text;

  friend bool operator==(const ExportRegion&, const ExportRegion&) = default;
};

struct ExportCaptionSegment {
  double start = 0;
  double end = 0;
  std::string text;

  friend bool operator==(const ExportCaptionSegment&, const ExportCaptionSegment&) = default;
};

struct ExportCaptionStyle {
  ExportCaptionSize size = ExportCaptionSize::medium;
  ExportCaptionPosition position = ExportCaptionPosition::bottom;
  bool box = true;
  ExportCaptionFont font = ExportCaptionFont::system;

  friend bool operator==(const ExportCaptionStyle&, const ExportCaptionStyle&) = default;
};

struct ExportCaptions {
  std::vector<ExportCaptionSegment> segments;
  ExportCaptionStyle style;
  // While this is false the segments do not count as a change to the picture: hasVisibleBurnIn
  // answers false without looking at them.
  bool burnIn = false;

  // Burned in, with at least one segment whose text is not blank.
  bool hasVisibleBurnIn() const;

  friend bool operator==(const ExportCaptions&, const ExportCaptions&) = default;
};

struct ExportDuck {
  double amount = 0;
  // In decibels: -35 is an amplitude of about 0.018 of the reference, 10 to the power of -35 / 20.
  double thresholdDb = -35;

  friend bool operator==(const ExportDuck&, const ExportDuck&) = default;
};

struct ExportMusic {
  std::string path;
  double volume = 0;
  double fadeIn = 0;
  double fadeOut = 0;
  // The wire key for this member is "repeat", not the member's name.
  bool repeats = false;
  double offset = 0;
  std::optional<ExportDuck> duck;

  friend bool operator==(const ExportMusic&, const ExportMusic&) = default;
};

// All three are times in seconds. A record with all of them at 0 still counts as an edit, since
// isNoOp tests only that it is present.
struct ExportAudioFades {
  double fadeIn = 0;
  double fadeOut = 0;
  double cutFade = 0;

  friend bool operator==(const ExportAudioFades&, const ExportAudioFades&) = default;
};

struct ExportCameraPlacement {
  double x = 0;
  double y = 0;
  double size = 0;

  friend bool operator==(const ExportCameraPlacement&, const ExportCameraPlacement&) = default;
};

struct ExportCameraLayout {
  double start = 0;
  double end = 0;
  ExportCameraLayoutKind kind = ExportCameraLayoutKind::overlay;
  ExportCameraSide side = ExportCameraSide::right;
  bool cutIn = false;

  friend bool operator==(const ExportCameraLayout&, const ExportCameraLayout&) = default;
};

struct ExportCameraEdits {
  ExportCameraPlacement placement;
  CameraOverlayShape shape = CameraOverlayShape::circle;
  bool border = false;
  double shadow = 0;
  bool mirror = false;
  std::vector<ExportCameraLayout> layouts;
  double transition = 0.3;
  std::optional<ExportBackgroundBlur> backgroundBlur;

  // The defaulted comparison needs == on each member type, ExportBackgroundBlur included; a member
  // type without it would leave this operator deleted, and the one of VideoEditsParams with it.
  friend bool operator==(const ExportCameraEdits&, const ExportCameraEdits&) = default;
};

// These initial values are what empty() returns, and isNoOp has to answer true for them, so a new
// member needs a neutral initial value. Of the optional members, crop, frame, camera, fades, music
// and keystrokes count as edits as soon as they are present; cursor also needs draw, and captions
// need a visible burn-in.
struct VideoEditsParams {
  std::vector<ExportTimeRange> cuts;
  double speed = 1;
  double volume = 1;
  std::optional<ExportCrop> crop;
  std::vector<ExportTitle> titles;
  std::optional<ExportFrame> frame;
  std::vector<ExportZoom> zooms;
  std::optional<ExportCursor> cursor;
  std::vector<ExportSpeedRegion> speedRegions;
  std::vector<ExportRegion> regions;
  std::optional<ExportCameraEdits> camera;
  std::optional<ExportAudioFades> fades;
  std::optional<ExportMusic> music;
  std::optional<ExportCaptions> captions;
  std::optional<ExportKeystrokes> keystrokes;

  // The empty edit set: no cuts, speed 1, volume 1, no titles, every optional member absent.
  static const VideoEditsParams& empty();
  // The edit set changes nothing in the picture or the sound.
  bool isNoOp() const;
  // Output frames must pass through the per-frame renderer.
  bool needsVideoComposition() const;

  friend bool operator==(const VideoEditsParams&, const VideoEditsParams&) = default;
};

struct SequenceRecordingClip {
  std::string inputPath;
  // The two ends are separate, so a clip can carry a trim at one end only.
  std::optional<double> trimStartSeconds;
  std::optional<double> trimEndSeconds;
  bool mute = false;
  // Held by value, so each clip has its own edit set and changing one clip leaves the others
  // alone.
  VideoEditsParams edits;
  std::optional<std::string> cursorTrackPath;
  std::optional<ExportCameraTrack> cameraTrack;
  bool deviceFrame = false;
};

struct SequenceImageClip {
  std::string path;
  double duration = 0;
  FrameImageFit fit = FrameImageFit::fill;
};

// One clip of a project, tagged by "kind" ("recording" or "image").
struct SequenceClip {
  enum class Kind { recording, image };
  Kind kind = Kind::recording;
  // Both records exist in each clip, but the decoder fills just the one that kind names. The other
  // stays at its initial values, so check kind before reading either.
  SequenceRecordingClip recording;
  SequenceImageClip image;
};

// The overloads return nothing: a fault is kept in the reader, so callers must ask r.ok()
// afterwards. After a fault out may be partly filled and should not be used.
void decodeFields(ParamReader& r, ExportTargetPlan& out);
void decodeFields(ParamReader& r, ExportCameraTrack& out);
void decodeFields(ParamReader& r, ExportTimeRange& out);
void decodeFields(ParamReader& r, ExportCrop& out);
void decodeFields(ParamReader& r, ExportTitle& out);
void decodeFields(ParamReader& r, ExportZoom& out);
void decodeFields(ParamReader& r, ExportCursor& out);
void decodeFields(ParamReader& r, ExportSpeedRegion& out);
void decodeFields(ParamReader& r, ExportKeystrokes& out);
void decodeFields(ParamReader& r, FrameBackground& out);
void decodeFields(ParamReader& r, ExportFrame& out);
void decodeFields(ParamReader& r, ExportRegion& out);
void decodeFields(ParamReader& r, ExportCaptionSegment& out);
void decodeFields(ParamReader& r, ExportCaptionStyle& out);
void decodeFields(ParamReader& r, ExportCaptions& out);
void decodeFields(ParamReader& r, ExportDuck& out);
void decodeFields(ParamReader& r, ExportMusic& out);
void decodeFields(ParamReader& r, ExportAudioFades& out);
void decodeFields(ParamReader& r, ExportCameraPlacement& out);
void decodeFields(ParamReader& r, ExportCameraLayout& out);
void decodeFields(ParamReader& r, ExportCameraEdits& out);
void decodeFields(ParamReader& r, VideoEditsParams& out);
// SequenceRecordingClip and SequenceImageClip have no overload of their own; this one reads their
// keys itself.
void decodeFields(ParamReader& r, SequenceClip& out);

}  // namespace kovane::native
