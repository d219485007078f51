/*
 * Holds the plain structs that a native method fills in, the tables that spell their enums in
 * JSON, and one toJson overload for each record that can be a reply or a list element. Nested
 * records and lists go through the same overload set, so a reply is built from the outside in.
 * Nothing ties a struct to its writer: a new member stays out of the JSON until ResultModels.cpp
 * writes it. Member defaults matter, because a member the method leaves alone is sent with its
 * default. CameraTrackInterval, PixelSample and CaptionLanguage have no overload and are written
 * inside the record that holds them.
 */
#pragma once

// The records native methods answer with, and their writers. Members marked optional follow their
// record's rule: left out of the object, or written as null, as each writer says.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bridge/EditModels.h"
#include "bridge/JsonCoding.h"
#include "bridge/ParamDecoder.h"
#include "bridge/SharedModels.h"

namespace kovane::native {

// The enums here and the tables below them are kept in the same order: notDetermined is third in
// both and is spelt "not_determined". An enumerator added or moved needs the same change in its
// table.
enum class PermissionStatus { granted, denied, notDetermined, restricted };
enum class CameraKind { builtIn, external, continuity };
// virtual is a C++ keyword, so the enumerator is virtualDevice while its JSON name is plain
// "virtual".
enum class MicrophoneTransport { builtIn, usb, bluetooth, virtualDevice, other };
enum class AreaAction { capture, clipboard };
enum class CaptureState { idle, recording, paused };
enum class ScreenDeviceKind { phone, tablet };
enum class ScreenDeviceStatus { ready, needsTrust, notFound, searching, unavailable };
// The array size is written by hand. Too many names fail to compile, but too few still compile and
// leave empty names at the end, so the size and the list must grow together.
template <>
inline constexpr std::array<std::string_view, 4> kWireNames<PermissionStatus>{"granted", "denied", "not_determined",
                                                                              "restricted"};
template <>
inline constexpr std::array<std::string_view, 3> kWireNames<CameraKind>{"built_in", "external", "continuity"};
template <>
inline constexpr std::array<std::string_view, 5> kWireNames<MicrophoneTransport>{"built_in", "usb", "bluetooth",
                                                                                 "virtual", "other"};
template <>
inline constexpr std::array<std::string_view, 2> kWireNames<AreaAction>{"capture", "clipboard"};
template <>
inline constexpr std::array<std::string_view, 3> kWireNames<CaptureState>{"idle", "recording", "paused"};
template <>
inline constexpr std::array<std::string_view, 2> kWireNames<ScreenDeviceKind>{"phone", "tablet"};
template <>
inline constexpr std::array<std::string_view, 5> kWireNames<ScreenDeviceStatus>{"ready", "needs_trust", "not_found",
                                                                                "searching", "unavailable"};

// Each capability starts as false, so one that is never filled in is reported as unsupported.
struct SystemInfo {
  std::string osVersion;
  std::string arch;
  bool supportsScreenCaptureKit = false;
  bool supportsSystemAudio = false;
  bool supportsMicrophoneCapture = false;
  bool supportsScreenshotManager = false;
  bool supportsHevc = false;
  bool supportsProres = false;
};

struct LaunchAtLoginStatus {
  bool enabled = false;
  bool requiresApproval = false;
};

// The defaults are spelt out because granted is the enum's zero value: a zeroed record would claim
// every permission.
struct PermissionsResult {
  PermissionStatus screenRecording = PermissionStatus::notDetermined;
  PermissionStatus microphone = PermissionStatus::notDetermined;
  PermissionStatus camera = PermissionStatus::notDetermined;
  PermissionStatus inputMonitoring = PermissionStatus::notDetermined;
};

struct PermissionStatusResult {
  PermissionStatus status = PermissionStatus::notDetermined;
};

// width and height are kept apart from pixelWidth and pixelHeight, and nothing here checks them
// against scaleFactor; whoever fills the record must keep them consistent.
struct DisplayInfo {
  std::uint32_t id = 0;
  std::string name;
  std::int64_t width = 0;
  std::int64_t height = 0;
  std::int64_t pixelWidth = 0;
  std::int64_t pixelHeight = 0;
  double scaleFactor = 1;
  double refreshRate = 0;
  bool isMain = false;
  Rect frame;
};

// No member is optional, so an unknown bundleId goes out as "" and an unset displayId as 0, never
// as null.
struct WindowInfo {
  std::uint32_t id = 0;
  std::string title;
  std::string appName;
  std::string bundleId;
  std::int32_t pid = 0;
  Rect frame;
  std::uint32_t displayId = 0;
  double scaleFactor = 1;
  bool isOnScreen = false;
};

struct DisplayAtPointerResult {
  std::uint32_t displayId = 0;
};

// A picture carried inside the reply.
struct ThumbnailResult {
  std::string jpegBase64;
  std::int64_t width = 0;
  std::int64_t height = 0;
};

struct AppIconResult {
  std::string pngBase64;
};

struct CameraInfo {
  std::string id;
  std::string name;
  std::string model;
  bool isDefault = false;
  // Not the enum's first value: a camera whose kind is not set is reported as external, not as
  // built in.
  CameraKind kind = CameraKind::external;
};

struct MicrophoneInfo {
  std::string id;
  std::string name;
  bool isDefault = false;
  // The catch-all value, so a device whose transport is not set is not taken for a built-in one.
  MicrophoneTransport transport = MicrophoneTransport::other;
};

// Equality covers the display, the action and the rectangle, whose doubles are compared exactly,
// so the slightest difference in a coordinate makes two selections unequal.
struct SelectAreaResult {
  std::uint32_t displayId = 0;
  Rect rect;
  AreaAction action = AreaAction::capture;

  friend bool operator==(const SelectAreaResult&, const SelectAreaResult&) = default;
};

struct StartCaptureResult {
  std::int64_t width = 0;
  std::int64_t height = 0;
  bool started = false;
};

struct CameraTrackInterval {
  double start = 0;
  double end = 0;
};

// Not a reply of its own in StopCaptureResult: there it is nested under "camera_track".
struct CameraTrackResult {
  std::string screenPath;
  std::string cameraPath;
  std::int64_t width = 0;
  std::int64_t height = 0;
  std::vector<CameraTrackInterval> hidden;
};

// fps is a whole number here, whereas ProbeMediaResult holds a double. The codec is limited to
// VideoCodec and goes out through its name table.
struct StopCaptureResult {
  std::optional<CameraTrackResult> cameraTrack;  // left out when absent
  std::string outputPath;
  double durationSeconds = 0;
  std::int64_t width = 0;
  std::int64_t height = 0;
  std::int64_t fps = 0;
  VideoCodec codec = VideoCodec::h264;
  std::uint64_t fileSize = 0;
  bool hasSystemAudio = false;
  bool hasMicrophone = false;
  std::uint64_t framesWritten = 0;
  std::uint64_t framesDropped = 0;
};

// The defaults already form a full idle answer: state "idle", a null session and zero seconds.
struct CaptureStatusResult {
  CaptureState state = CaptureState::idle;
  std::optional<std::string> sessionId;  // null when absent
  double elapsedSeconds = 0;
};

struct ScreenshotResult {
  std::string outputPath;
  std::int64_t width = 0;
  std::int64_t height = 0;
  std::uint64_t fileSize = 0;
};

// A default record is written as {}, so the caller tells the two outcomes apart by whether the key
// is present.
struct SaveFileAsResult {
  std::optional<std::string> path;  // left out when absent
};

struct ProbeMediaResult {
  double durationSeconds = 0;
  std::int64_t width = 0;
  std::int64_t height = 0;
  // A double, so a rate such as 29.97 keeps its fraction.
  double fps = 0;
  std::string codec;
  std::uint64_t fileSize = 0;
  bool hasAudio = false;
  bool playable = false;
};

struct MediaDurationResult {
  double durationSeconds = 0;
};

struct ImageSizeResult {
  std::int64_t width = 0;
  std::int64_t height = 0;
};

// A picture written to a file.
struct FileThumbnailResult {
  std::string outputPath;
  std::int64_t width = 0;
  std::int64_t height = 0;
};

struct MergeAudioResult {
  std::string path;
};

struct AudioLevelsResult {
  double windowSeconds = 0;
  std::vector<double> levelsDb;
};

// text and lines are sent as two separate values; the writer does not derive one from the other,
// so they must agree when the record is filled.
struct ReadTextResult {
  std::string text;
  std::vector<std::string> lines;
};

// Equality takes in every member, so a device with the same id but a new name or size counts as
// changed, and so does a list of devices compared as vectors.
struct ScreenDeviceInfo {
  std::string id;
  std::string name;
  ScreenDeviceKind kind = ScreenDeviceKind::phone;
  std::int64_t width = 0;
  std::int64_t height = 0;

  friend bool operator==(const ScreenDeviceInfo&, const ScreenDeviceInfo&) = default;
};

// The defaults agree with each other: no devices, and a status of notFound rather than the enum's
// first value, ready.
struct ScreenDeviceList {
  std::vector<ScreenDeviceInfo> devices;
  ScreenDeviceStatus status = ScreenDeviceStatus::notFound;
  std::string guidance;
};

// Results of the live capture switches.
struct MicrophoneMuteResult {
  bool muted = false;
};
struct SystemAudioResult {
  bool enabled = false;
};
struct DrawingState {
  bool active = false;
};
struct CameraOverlayVisibility {
  bool visible = false;
};

struct CameraPreviewFrame {
  std::string jpegBase64;
  std::int64_t width = 0;
  std::int64_t height = 0;
};

struct CameraBlurFrameResult {
  std::string pngBase64;
  std::int64_t width = 0;
  std::int64_t height = 0;
};

// The channels are 8-bit, which the two-digit hex text in PickedColour's writer depends on. That
// text is not stored here.
struct PixelSample {
  std::int64_t x = 0;
  std::int64_t y = 0;
  std::uint8_t red = 0;
  std::uint8_t green = 0;
  std::uint8_t blue = 0;
};

struct PickedColour {
  PixelSample colour;
  std::optional<std::string> contrast;  // left out when absent
};

// Unlike the other flags in these records this one starts as true, so a countdown that did not
// finish must set it to false.
struct ScreenshotCountdownResult {
  bool completed = true;
};

// status is plain text with no name table behind it, so a misspelt value is not caught here.
struct CaptionLanguage {
  std::string id;
  std::string name;
  std::string status;
};

// Nothing checks that defaultId is the id of one of the languages listed.
struct CaptionLanguagesResult {
  std::vector<CaptionLanguage> languages;
  std::optional<std::string> defaultId;  // left out when absent
};

struct TranscriptResult {
  std::string language;
  std::string engine;
  std::vector<ExportCaptionSegment> segments;
};

Json toJson(const Rect& value);
Json toJson(const SystemInfo& value);
Json toJson(const LaunchAtLoginStatus& value);
Json toJson(const PermissionsResult& value);
Json toJson(const PermissionStatusResult& value);
Json toJson(const DisplayInfo& value);
Json toJson(const WindowInfo& value);
Json toJson(const DisplayAtPointerResult& value);
Json toJson(const ThumbnailResult& value);
Json toJson(const AppIconResult& value);
Json toJson(const CameraInfo& value);
Json toJson(const MicrophoneInfo& value);
Json toJson(const SelectAreaResult& value);
Json toJson(const StartCaptureResult& value);
Json toJson(const CameraTrackResult& value);
Json toJson(const StopCaptureResult& value);
Json toJson(const CaptureStatusResult& value);
Json toJson(const ScreenshotResult& value);
Json toJson(const SaveFileAsResult& value);
Json toJson(const ProbeMediaResult& value);
Json toJson(const MediaDurationResult& value);
Json toJson(const ImageSizeResult& value);
Json toJson(const FileThumbnailResult& value);
Json toJson(const MergeAudioResult& value);
Json toJson(const AudioLevelsResult& value);
Json toJson(const ReadTextResult& value);
Json toJson(const ScreenDeviceInfo& value);
Json toJson(const ScreenDeviceList& value);
Json toJson(const MicrophoneMuteResult& value);
Json toJson(const SystemAudioResult& value);
Json toJson(const DrawingState& value);
Json toJson(const CameraOverlayVisibility& value);
Json toJson(const CameraPreviewFrame& value);
Json toJson(const CameraBlurFrameResult& value);
Json toJson(const PickedColour& value);
Json toJson(const ScreenshotCountdownResult& value);
Json toJson(const CaptionLanguagesResult& value);
Json toJson(const TranscriptResult& value);

// A list result: a JSON array in the order given (empty stays an empty array).
template <class T>
Json toJson(const std::vector<T>& values) {
  // A default Json is null and would stay null with no values to push.
  Json out = Json::array();
  // The overload is chosen by the element type, so T needs a toJson of its own. Plain strings and
  // numbers, as in ReadTextResult and AudioLevelsResult, are left to nlohmann/json instead.
  for (const auto& value : values) out.push_back(toJson(value));
  return out;
}

}  // namespace kovane::native
