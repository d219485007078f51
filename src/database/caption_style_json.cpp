/*
 * Turns a caption style into JSON text and back, with the enum values written as the words of the
 * header's tables. Reading stops at the first error and hands it up as text, and the public reader
 * then replaces the whole result with the default style.
 */
#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "database/caption_style.h"
#include "database/json_reading.h"

namespace kovane::database {
namespace {

using namespace json_reading;

// Starts from the default style and overwrites only the keys it finds: {"size":"large"} changes
// the size and leaves the other three as they were.
std::expected<CaptionStyle, std::string> read_style(std::string_view text) {
  auto root = parse_text(text);
  if (!root) return std::unexpected(root.error());
  auto fields = Fields::of(*root);
  if (!fields) return std::unexpected(fields.error());
  CaptionStyle style;
  if (const Node* size = fields->find("size")) {
    auto value = read_enum<ExportCaptionSize>(*size, kCaptionSizeWords);
    if (!value) return std::unexpected(value.error());
    style.size = *value;
  }
  if (const Node* position = fields->find("position")) {
    auto value = read_enum<ExportCaptionPosition>(*position, kCaptionPositionWords);
    if (!value) return std::unexpected(value.error());
    style.position = *value;
  }
  if (const Node* box = fields->find("box")) {
    auto value = read_bool(*box);
    if (!value) return std::unexpected(value.error());
    style.box = *value;
  }
  if (const Node* font = fields->find("font")) {
    auto value = read_enum<ExportCaptionFont>(*font, kCaptionFontWords);
    if (!value) return std::unexpected(value.error());
    style.font = *value;
  }
  return style;
}

}  // namespace

std::expected<ExportCaptionFont, std::string> caption_font_variant(std::string_view name) {
  for (std::size_t i = 0; i < kCaptionFontWords.size(); ++i) {
    // The index in the word table becomes the enum value, so both must keep the same order:
    // "serif" is at index 2, as is Serif.
    if (kCaptionFontWords[i] == name) return static_cast<ExportCaptionFont>(i);
  }
  return std::unexpected(
      fmt::format("unknown variant `{}`, expected one of `system`, `rounded`, `serif`, `mono`", name));
}

std::string serialize_caption_style(const CaptionStyle& style) {
  // The ordered type keeps the keys as inserted; the plain one would sort them by name.
  nlohmann::ordered_json out = nlohmann::ordered_json::object();
  out["size"] = kCaptionSizeWords[static_cast<std::size_t>(style.size)];
  out["position"] = kCaptionPositionWords[static_cast<std::size_t>(style.position)];
  out["box"] = style.box;
  out["font"] = kCaptionFontWords[static_cast<std::size_t>(style.font)];
  return out.dump();
}

// The reason for a failure is dropped, so a caller cannot tell unreadable text from a stored
// default.
CaptionStyle read_stored_caption_style(std::string_view text) {
  return read_style(text).value_or(CaptionStyle{});
}

}  // namespace kovane::database
