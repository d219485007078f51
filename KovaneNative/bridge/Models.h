/*
 * Holds the plain records that request params are decoded into, from starting a capture to
 * exporting a video. A decodeFields overload fills a record in place through a ParamReader, and a
 * nested record such as CaptureSource has an overload of its own. Optional members keep an absent
 * value apart from false, zero or an empty string, which plain members cannot do. Enumerations
 * travel as strings, listed in the kWireNames tables. Adding a member means changing both the
 * struct and the key list in its decoder.
 */
#pragma once

// The bridge's request records: what each native method's params decode into. Members are the
// snake_case keys' camelCase forms; a std::optional member may be absent (or null) on the wire.
// Each record's decodeFields reads its keys in the order that decides which fault is reported.

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bridge/EditModels.h"
#include "bridge/ParamDecoder.h"
#include "bridge/SharedModels.h"

namespace kovane::native {

// ---- Capture (start_capture, and the source of screenshots and scrolling captures)

struct CaptureSource {
  // The variant decides which of the members below count; the decoder reads only those, so the
  // others keep the values they had.
  enum class Type { display, window, area, camera, device };
  Type type = Type::display;
  std::uint32_t displayId = 0;          // display, area
  std::uint32_t windowId = 0;           // window
  Rect rect;                            // area
  // May be empty even for a camera source, whereas deviceId has no separate way to say that no
  // device was given.
  std::optional<std::string> cameraId;  // camera
  std::string deviceId;                 // device

  // Same variant with equal fields; the fields of other variants do not count.
  friend bool operator==(const CaptureSource& a, const CaptureSource& b);
};
// The strings stand in enumerator order, so a new type needs its string at the matching position
// and a larger array size; a size raised without a string leaves an empty name at the end.
template <>
inline constexpr std::array<std::string_view, 5> kWireNames<CaptureSource::Type>{"display", "window", "area", "camera",
                                                                                 "device"};

struct VideoSettings {
  std::int64_t width = 0;
  std::int64_t height = 0;
  std::int64_t fps = 0;
  VideoCodec codec = VideoCodec::h264;
  // Absent and 0 are different states here, so test for a value before using the number.
  std::optional<std::int64_t> bitrate;
  std::optional<double> keyframeIntervalSeconds;
};

struct AudioSettings {
  bool systemAudio = false;
  bool microphone = false;
  std::optional<std::string> microphoneId;
  std::optional<bool> voiceProcessing;
};

struct CursorSettings {
  bool showCursor = false;
};

// show is a plain yes or no, while compact has three states: true, false and not stated.
struct ToolbarSettings {
  bool show = false;
  std::optional<bool> compact;
};

// Grouping the two paths in one record lets StartCaptureParams hold the pair or nothing, with no
// state for a single path.
struct CameraTrackPaths {
  std::string screenPath;
  std::string cameraPath;
};

struct RecordingEffectsSettings {
  bool cursorHighlight = false;
  bool clickEffects = false;
  bool magnifier = false;
  double magnifierZoom = 0;
  bool keystrokes = false;
  bool keystrokesAllKeys = false;
};

// The source, video and audio parts are plain members, while cursor, toolbar, camera and effects
// are optional, so code using them has to check for a value first. The toolbar's compact switch
// needs two checks, one for the record and one for the switch within it.
struct StartCaptureParams {
  std::string sessionId;
  std::string outputPath;
  std::optional<std::string> cursorTrackPath;
  std::optional<std::string> keystrokeTrackPath;
  std::optional<CameraTrackPaths> cameraTrack;
  std::optional<bool> hideMenuBar;
  ContainerFormat container = ContainerFormat::mp4;
  CaptureSource source;
  VideoSettings video;
  AudioSettings audio;
  std::optional<CursorSettings> cursor;
  std::optional<ToolbarSettings> toolbar;
  std::optional<CameraOverlaySettings> camera;
  std::optional<RecordingEffectsSettings> effects;
};

// Live switches of a running capture.
struct SetMicrophoneMutedParams {
  bool muted = false;
};
// Here voiceProcessing is a plain bool, unlike in AudioSettings and MicrophoneMonitorParams, where
// it can be left unstated.
struct EnableMicrophoneParams {
  std::optional<std::string> microphoneId;
  bool voiceProcessing = false;
};
struct SetSystemAudioParams {
  bool enabled = false;
};
struct SetDrawingParams {
  bool active = false;
};
struct EnableCameraOverlayParams {
  CameraOverlaySettings camera;
};
struct SetCameraOverlayVisibleParams {
  bool visible = false;
};
// maxWidth is plain here but optional in CameraBlurFrameParams and the thumbnail requests, so this
// record has no separate state for a limit that was not given.
struct CameraPreviewParams {
  std::optional<std::string> cameraId;
  bool mirror = false;
  std::int64_t maxWidth = 0;
};
struct MicrophoneMonitorParams {
  std::optional<std::string> microphoneId;
  std::optional<bool> voiceProcessing;
};
struct CameraBubbleParams {
  bool visible = false;
  std::optional<CameraOverlaySettings> camera;
};
struct CameraBlurFrameParams {
  std::string cameraPath;
  double atSeconds = 0;
  ExportBackgroundBlur blur;
  std::optional<std::int64_t> maxWidth;
};

// ---- Sources, selection, panels and permissions

enum class PermissionKind { screenRecording, microphone, camera, inputMonitoring };
// The enumerators carry a prefix because a C++ name cannot begin with a digit or contain a colon;
// the wire form of ratio16x9 is "16:9".
enum class AspectRatioOption { free, ratio16x9, ratio4x3, ratio1x1, ratio9x16 };
enum class SelectionPurpose { record, screenshot };
enum class ToolbarRecordingState { recording, paused };
// auto is a C++ keyword, so the enumerator is called automatic while its wire string is "auto".
enum class TeleprompterMode { automatic, manual };
template <>
inline constexpr std::array<std::string_view, 4> kWireNames<PermissionKind>{"screen_recording", "microphone", "camera",
                                                                            "input_monitoring"};
template <>
inline constexpr std::array<std::string_view, 5> kWireNames<AspectRatioOption>{"free", "16:9", "4:3", "1:1", "9:16"};
template <>
inline constexpr std::array<std::string_view, 2> kWireNames<SelectionPurpose>{"record", "screenshot"};
template <>
inline constexpr std::array<std::string_view, 2> kWireNames<ToolbarRecordingState>{"recording", "paused"};
template <>
inline constexpr std::array<std::string_view, 2> kWireNames<TeleprompterMode>{"auto", "manual"};

struct PermissionKindParams {
  PermissionKind kind = PermissionKind::screenRecording;
};
struct DisplayThumbnailParams {
  std::uint32_t displayId = 0;
  std::optional<std::int64_t> maxWidth;
};
struct WindowThumbnailParams {
  std::uint32_t windowId = 0;
  std::optional<std::int64_t> maxWidth;
};
struct AppIconParams {
  std::string bundleId;
  std::optional<std::int64_t> size;
};
struct SelectAreaParams {
  std::optional<AspectRatioOption> aspectRatio;
  std::optional<SelectionPurpose> purpose;
  std::optional<bool> live;
  std::optional<bool> magnifier;
};
// The source is given at the start only; FinishScrollCaptureParams carries just an output path and
// a format, so finishing cannot name another source.
struct StartScrollCaptureParams {
  CaptureSource source;
  std::optional<bool> showCursor;
};
struct FinishScrollCaptureParams {
  std::string outputPath;
  ImageFormat format = ImageFormat::png;
};
struct ShowCapturePreviewParams {
  std::string path;
  std::string caption;
  std::optional<std::string> screenshotId;
};
struct PinImageParams {
  std::string path;
  std::optional<double> scale;
};
// State and microphone are definite in each update, while the two camera members can be unset,
// which is not the same as false.
struct UpdateToolbarParams {
  ToolbarRecordingState state = ToolbarRecordingState::recording;
  bool microphoneEnabled = false;
  std::optional<bool> cameraEnabled;
  std::optional<bool> cameraVisible;
};
struct ScreenshotCountdownParams {
  std::int64_t seconds = 0;
  std::optional<std::uint32_t> displayId;
};
struct DesktopIconsParams {
  bool hidden = false;
};
struct TeleprompterParams {
  std::string text;
  double fontSize = 0;
  bool mirror = false;
  TeleprompterMode mode = TeleprompterMode::automatic;
  double wordsPerMinute = 0;
};
struct TeleprompterPausedParams {
  bool paused = false;
};
// The capture dock's contents; every member may be absent (then it leaves the dock unchanged).
struct CapturePanelState {
  // A free string rather than an enumeration, so its type does not limit it to known names as the
  // state in UpdateToolbarParams does.
  std::optional<std::string> state;
  std::optional<double> elapsedSeconds;
  std::optional<bool> microphoneEnabled;
  std::optional<bool> microphoneMuted;
  std::optional<bool> systemAudioEnabled;
  std::optional<bool> cameraEnabled;
  std::optional<bool> cameraVisible;
  std::optional<bool> systemAudioMuted;
  std::optional<bool> cameraOnly;
  std::optional<bool> drawing;
  std::optional<std::int64_t> screenshotTimerSeconds;
  // An absent map and an empty one are different: by the rule above, only the absent one means no
  // change. Entries are ordered by key, not by their order on the wire.
  std::optional<std::map<std::string, std::string>> shortcuts;
};

// ---- Files, clipboard, media, speech and system

struct PathParams {
  std::string path;
};
// The same job_id key appears in the video and sequence exports and in the export progress,
// finished and failed events, which ties them together.
struct CancelExportParams {
  std::string jobId;
};
struct CopyImageDataParams {
  std::string pngBase64;
};
struct CopyTextParams {
  std::string text;
};
struct SaveFileAsParams {
  std::string path;
  std::optional<std::string> suggestedName;
};
struct CopyImageParams {
  std::string path;
  std::optional<bool> includeFileUrl;
};
struct ReadTextParams {
  std::string path;
  std::optional<std::vector<std::string>> languages;
};
struct TakeScreenshotParams {
  CaptureSource source;
  std::string outputPath;
  ImageFormat format = ImageFormat::png;
  std::optional<bool> showCursor;
  std::optional<bool> live;
};
struct GenerateThumbnailParams {
  std::string path;
  std::string outputPath;
  std::optional<std::int64_t> maxWidth;
  std::optional<double> timeSeconds;
};
struct ImageAsPngParams {
  std::string path;
  std::string outputPath;
  std::optional<std::int64_t> maxSide;  // the longer side at most; none: as stored
};
struct ImageThumbnailParams {
  std::string path;
  std::string outputPath;
  std::optional<std::int64_t> maxWidth;
};
struct AudioLevelsParams {
  std::string path;
  double windowSeconds = 0;
};
struct ShareFilesParams {
  std::vector<std::string> paths;
  std::optional<Rect> anchor;
};
struct SetLaunchAtLoginParams {
  bool enabled = false;
};
struct CaptionLanguagesParams {
  std::optional<std::vector<std::string>> preferred;
};
struct TranscribeParams {
  std::string jobId;
  std::string path;
  std::string language;
};
struct CancelTranscriptionParams {
  std::string jobId;
};

// Members stand in the order in which the decoder reads them, with target and both tracks ahead of
// jobId; keep the two in step when adding one.
struct ExportVideoParams {
  std::optional<ExportTargetPlan> target;
  std::optional<ExportCameraTrack> cameraTrack;
  std::optional<std::string> cursorTrackPath;
  std::string jobId;
  std::string inputPath;
  std::string outputPath;
  ContainerFormat container = ContainerFormat::mp4;
  ExportPreset preset = ExportPreset::passthrough;
  // Each end of the trim can be given alone, and an unset end is not the same as 0.
  std::optional<double> trimStartSeconds;
  std::optional<double> trimEndSeconds;
  std::optional<bool> mute;
  std::optional<VideoEditsParams> edits;
  std::optional<std::int64_t> gifFps;
  std::optional<std::int64_t> gifMaxWidth;
};

// Takes a list of clips in place of one input path. It has no trim, mute or edits members of its
// own at this level, but adds a frame and music for the sequence as a whole.
struct ExportSequenceParams {
  std::string jobId;
  std::string outputPath;
  ContainerFormat container = ContainerFormat::mp4;
  ExportPreset preset = ExportPreset::passthrough;
  std::vector<SequenceClip> clips;
  std::optional<ExportFrame> frame;
  std::optional<ExportMusic> music;
  std::optional<ExportTargetPlan> target;
  std::optional<std::int64_t> gifFps;
  std::optional<std::int64_t> gifMaxWidth;
};

// Names one moment of a sequence described by the same clips and frame as in ExportSequenceParams.
// It has no job id, so CancelExportParams has nothing to refer to it by.
struct ExportSequenceFrameParams {
  std::string outputPath;
  std::vector<SequenceClip> clips;
  std::optional<ExportFrame> frame;
  double atSeconds = 0;
};

// Repeats the input, trim, edits and track members of ExportVideoParams for one moment instead of
// a whole job, so a change to those members there has to be considered here too.
struct ExportFrameParams {
  std::optional<ExportCameraTrack> cameraTrack;
  std::string inputPath;
  std::string outputPath;
  std::optional<double> trimStartSeconds;
  std::optional<double> trimEndSeconds;
  std::optional<VideoEditsParams> edits;
  double atSeconds = 0;
  std::optional<std::string> cursorTrackPath;
};

// The second argument's type picks the overload, so a new record needs a declaration here and a
// definition with its key list. Of these overloads only the one for CaptureSource chooses its keys
// by a value it has read; the rest read a fixed list.
void decodeFields(ParamReader& r, CaptureSource& out);
void decodeFields(ParamReader& r, VideoSettings& out);
void decodeFields(ParamReader& r, AudioSettings& out);
void decodeFields(ParamReader& r, CursorSettings& out);
void decodeFields(ParamReader& r, ToolbarSettings& out);
void decodeFields(ParamReader& r, CameraTrackPaths& out);
void decodeFields(ParamReader& r, RecordingEffectsSettings& out);
void decodeFields(ParamReader& r, StartCaptureParams& out);
void decodeFields(ParamReader& r, SetMicrophoneMutedParams& out);
void decodeFields(ParamReader& r, EnableMicrophoneParams& out);
void decodeFields(ParamReader& r, SetSystemAudioParams& out);
void decodeFields(ParamReader& r, SetDrawingParams& out);
void decodeFields(ParamReader& r, EnableCameraOverlayParams& out);
void decodeFields(ParamReader& r, SetCameraOverlayVisibleParams& out);
void decodeFields(ParamReader& r, CameraPreviewParams& out);
void decodeFields(ParamReader& r, MicrophoneMonitorParams& out);
void decodeFields(ParamReader& r, CameraBubbleParams& out);
void decodeFields(ParamReader& r, CameraBlurFrameParams& out);
void decodeFields(ParamReader& r, PermissionKindParams& out);
void decodeFields(ParamReader& r, DisplayThumbnailParams& out);
void decodeFields(ParamReader& r, WindowThumbnailParams& out);
void decodeFields(ParamReader& r, AppIconParams& out);
void decodeFields(ParamReader& r, SelectAreaParams& out);
void decodeFields(ParamReader& r, StartScrollCaptureParams& out);
void decodeFields(ParamReader& r, FinishScrollCaptureParams& out);
void decodeFields(ParamReader& r, ShowCapturePreviewParams& out);
void decodeFields(ParamReader& r, PinImageParams& out);
void decodeFields(ParamReader& r, UpdateToolbarParams& out);
void decodeFields(ParamReader& r, ScreenshotCountdownParams& out);
void decodeFields(ParamReader& r, DesktopIconsParams& out);
void decodeFields(ParamReader& r, TeleprompterParams& out);
void decodeFields(ParamReader& r, TeleprompterPausedParams& out);
void decodeFields(ParamReader& r, CapturePanelState& out);
void decodeFields(ParamReader& r, PathParams& out);
void decodeFields(ParamReader& r, CancelExportParams& out);
void decodeFields(ParamReader& r, CopyImageDataParams& out);
void decodeFields(ParamReader& r, CopyTextParams& out);
void decodeFields(ParamReader& r, SaveFileAsParams& out);
void decodeFields(ParamReader& r, CopyImageParams& out);
void decodeFields(ParamReader& r, ReadTextParams& out);
void decodeFields(ParamReader& r, TakeScreenshotParams& out);
void decodeFields(ParamReader& r, GenerateThumbnailParams& out);
void decodeFields(ParamReader& r, ImageAsPngParams& out);
void decodeFields(ParamReader& r, ImageThumbnailParams& out);
void decodeFields(ParamReader& r, AudioLevelsParams& out);
void decodeFields(ParamReader& r, ShareFilesParams& out);
void decodeFields(ParamReader& r, SetLaunchAtLoginParams& out);
void decodeFields(ParamReader& r, CaptionLanguagesParams& out);
void decodeFields(ParamReader& r, TranscribeParams& out);
void decodeFields(ParamReader& r, CancelTranscriptionParams& out);
void decodeFields(ParamReader& r, ExportVideoParams& out);
void decodeFields(ParamReader& r, ExportSequenceParams& out);
void decodeFields(ParamReader& r, ExportSequenceFrameParams& out);
void decodeFields(ParamReader& r, ExportFrameParams& out);

}  // namespace kovane::native
