#pragma once

// How captions are drawn: one style per transcript or caption track, stored as compact JSON.

#include <array>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

namespace kovane::database {

enum class ExportCaptionSize : std::uint8_t { Small, Medium, Large };
enum class ExportCaptionPosition : std::uint8_t { Bottom, Top };
enum class ExportCaptionFont : std::uint8_t { System, Rounded, Serif, Mono };

inline constexpr std::array<std::string_view, 3> kCaptionSizeWords{"small", "medium", "large"};
inline constexpr std::array<std::string_view, 2> kCaptionPositionWords{"bottom", "top"};
inline constexpr std::array<std::string_view, 4> kCaptionFontWords{"system", "rounded", "serif", "mono"};

struct CaptionStyle {
  ExportCaptionSize size = ExportCaptionSize::Medium;
  ExportCaptionPosition position = ExportCaptionPosition::Bottom;
  bool box = true;
  ExportCaptionFont font = ExportCaptionFont::System;
  bool operator==(const CaptionStyle&) const = default;
};

// "unknown variant `{}`, expected one of `system`, `rounded`, `serif`, `mono`" for another name.
std::expected<ExportCaptionFont, std::string> caption_font_variant(std::string_view name);

// {"size":..,"position":..,"box":..,"font":..}, compact, keys in that order.
std::string serialize_caption_style(const CaptionStyle& style);

// Reads a stored style: keys in any order, missing keys take their defaults, unknown keys are
// skipped. Text that cannot be read in full gives the default style, for every key.
CaptionStyle read_stored_caption_style(std::string_view text);

}  // namespace kovane::database
