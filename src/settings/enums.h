/*
 * Pairs each settings enumeration with a table of its JSON names and converts in both directions.
 * An enumerator's numeric value is its index in the table: enum_name indexes with it, and
 * enum_from_name searches the table and casts the index back. Both are constexpr templates that
 * pick the table by enumeration type, so an enumeration without a table does not compile when used
 * with them.
 */
#pragma once

// The settings enumerations and their fixed JSON spellings, shared with recording
// configurations, screenshots, camera tracks and exports. Values are in declaration order.

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace kovane::settings {

enum class AppearanceTheme : std::uint8_t { System, Light, Dark };
enum class MotionPreference : std::uint8_t { System, Reduce, Full };
// An identifier cannot begin with a digit, so P720 stands for the name "720p".
enum class RecordingResolution : std::uint8_t { Auto, P720, P1080, P1440, P2160 };
enum class VideoQuality : std::uint8_t { Low, Medium, High, Maximum };
enum class VideoCodec : std::uint8_t { H264, Hevc, Prores422 };
enum class ContainerFormat : std::uint8_t { Mp4, Mov };
enum class ZoomIntensity : std::uint8_t { Subtle, Moderate, Intense };
enum class CameraOverlayPosition : std::uint8_t { TopLeft, TopRight, BottomLeft, BottomRight };
enum class CameraOverlayShape : std::uint8_t { Circle, RoundedRectangle, Square };
enum class CameraOverlaySize : std::uint8_t { Small, Medium, Large };
enum class ImageFormat : std::uint8_t { Png, Jpeg, Heic };
enum class ScreenshotDestination : std::uint8_t { Library, Clipboard };
enum class TempCleanup : std::uint8_t { Never, Days30, Days90, Year1 };
enum class TeleprompterMode : std::uint8_t { Auto, Manual };

// The spellings of each enumeration, indexed by value.
template <class E>
struct EnumSpellings;

// The table's length is taken from the names given. They must follow the enumerators one for one:
// swapping two names still compiles but exchanges their meaning in stored JSON.
#define KOVANE_SETTINGS_SPELLINGS(E, ...)                                         \
  template <>                                                                     \
  struct EnumSpellings<E> {                                                       \
    static constexpr auto names = std::to_array<std::string_view>({__VA_ARGS__}); \
  }

KOVANE_SETTINGS_SPELLINGS(AppearanceTheme, "system", "light", "dark");
KOVANE_SETTINGS_SPELLINGS(MotionPreference, "system", "reduce", "full");
KOVANE_SETTINGS_SPELLINGS(RecordingResolution, "auto", "720p", "1080p", "1440p", "2160p");
KOVANE_SETTINGS_SPELLINGS(VideoQuality, "low", "medium", "high", "maximum");
KOVANE_SETTINGS_SPELLINGS(VideoCodec, "h264", "hevc", "prores422");
KOVANE_SETTINGS_SPELLINGS(ContainerFormat, "mp4", "mov");
KOVANE_SETTINGS_SPELLINGS(ZoomIntensity, "subtle", "moderate", "intense");
KOVANE_SETTINGS_SPELLINGS(CameraOverlayPosition, "top_left", "top_right", "bottom_left", "bottom_right");
KOVANE_SETTINGS_SPELLINGS(CameraOverlayShape, "circle", "rounded_rectangle", "square");
KOVANE_SETTINGS_SPELLINGS(CameraOverlaySize, "small", "medium", "large");
KOVANE_SETTINGS_SPELLINGS(ImageFormat, "png", "jpeg", "heic");
KOVANE_SETTINGS_SPELLINGS(ScreenshotDestination, "library", "clipboard");
// These names differ from the enumerators: Days30 is written "30d" and Year1 "1y".
KOVANE_SETTINGS_SPELLINGS(TempCleanup, "never", "30d", "90d", "1y");
KOVANE_SETTINGS_SPELLINGS(TeleprompterMode, "auto", "manual");

#undef KOVANE_SETTINGS_SPELLINGS

template <class E>
constexpr std::string_view enum_name(E value) {
  // No bounds check is made, so value must be a declared enumerator. VideoCodec::Prores422 has the
  // value 2 and gives "prores422".
  return EnumSpellings<E>::names[static_cast<std::size_t>(value)];
}

// Exact spelling only: no aliases, no case folding.
template <class E>
constexpr std::optional<E> enum_from_name(std::string_view name) {
  // For RecordingResolution, "1080p" is found at index 2 and becomes P1080. "1080P" matches
  // nothing and gives nullopt, which the caller has to handle.
  const auto& names = EnumSpellings<E>::names;
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (names[i] == name) return static_cast<E>(i);
  }
  return std::nullopt;
}

}  // namespace kovane::settings
