/*
 * Decides whether a preset's content may be used and brings it into its normal form. The name is
 * checked first, then the frame and cursor, then the export choice, and last the combination of
 * frame and export format; the first failure ends the check with a message for the user. The
 * background picture is checked separately, because that needs the disk while the other checks
 * here look only at values.
 */
#include "presets/style_checks.h"

#include <array>
#include <cmath>
#include <fstream>
#include <string_view>

#include "settings/text.h"

namespace kovane::presets {
namespace {

AppError refuse(std::string message) {
  return AppError::invalid_request(std::move(message));
}

// Both ends count as inside; NaN and the infinities are refused.
bool within(double v, double low, double high) {
  return std::isfinite(v) && v >= low && v <= high;
}

// The first bytes of the picture formats the editor can draw.
bool looks_like_image(std::string_view head) {
  const auto starts = [&](std::string_view magic) { return head.starts_with(magic); };
  // These two signatures contain a zero byte, so their length is given: built from the bare
  // literal, the view would end before it, and "MM" alone would match.
  if (starts("\x89PNG\r\n\x1a\n") || starts("\xFF\xD8\xFF") || starts("GIF87a") || starts("GIF89a") || starts("BM") ||
      starts(std::string_view("II*\0", 4)) || starts(std::string_view("MM\0*", 4))) {
    return true;
  }
  // Bytes 4 to 7 hold the RIFF size, which varies, so they are skipped.
  if (head.size() >= 12 && head.substr(0, 4) == "RIFF" && head.substr(8, 4) == "WEBP") return true;
  if (head.size() >= 12 && head.substr(4, 4) == "ftyp") {
    const auto brand = head.substr(8, 4);
    for (std::string_view b : {"heic", "heix", "hevc", "mif1", "msf1", "avif"}) {
      if (brand == b) return true;
    }
  }
  return false;
}

}  // namespace

AppStatus check_export_format(const std::optional<FrameStyle>& frame, exports::ExportPreset preset,
                              settings::ContainerFormat container, bool has_target_size) {
  using exports::ExportPreset;
  if (preset == ExportPreset::Prores4444 && container == settings::ContainerFormat::Mp4) {
    return std::unexpected(refuse("ProRes 4444 is saved as a .mov file. Choose MOV."));
  }
  if (preset == ExportPreset::Prores4444 && has_target_size) {
    return std::unexpected(refuse("ProRes 4444 can't be aimed at a file size. Turn off Fit to a file size."));
  }
  // Without a frame there is no background to lose, and audio has no picture, so both pass.
  if (frame && std::holds_alternative<TransparentBackground>(frame->background) && preset != ExportPreset::AudioOnly &&
      preset != ExportPreset::Prores4444) {
    return std::unexpected(
        refuse("A transparent background only survives in ProRes 4444 (.mov) or a PNG frame. MP4, GIF and the other "
               "qualities have no transparency \u2014 choose ProRes 4444 or another background."));
  }
  return {};
}

AppResult<StyleContent> validate_style_content(StyleContent content) {
  content.name = settings::trim(content.name);
  // Measured after trimming, so a name that trims to nothing has length 0 and is refused.
  const auto length = settings::char_count(content.name);
  if (length < 1 || length > 40) return std::unexpected(refuse("A preset needs a name of 1\u201340 characters."));
  for (std::size_t at = 0; auto c = settings::next_char(content.name, at);) {
    // Covers the ranges 0x00–0x1F and 0x7F–0x9F: a tab (0x09) is refused, "é" (0xE9) passes.
    if (*c <= 0x1F || (*c >= 0x7F && *c <= 0x9F)) {
      return std::unexpected(refuse("A preset name can't contain control characters."));
    }
  }
  if (content.frame) {
    auto frame = presets::validate_frame_style(*content.frame);
    if (!frame) return std::unexpected(frame.error());
    // The result may be empty, which removes the frame. The format check below must see this
    // result, not the frame that came in.
    content.frame = *frame;
  }
  if (content.cursor) {
    auto cursor = validate_cursor_style(*content.cursor);
    if (!cursor) return std::unexpected(cursor.error());
    content.cursor = *cursor;
  }
  const auto& choice = content.export_choice;
  if (choice.preset == exports::ExportPreset::Passthrough || choice.preset == exports::ExportPreset::AudioOnly) {
    return std::unexpected(refuse("A style preset exports video, so it can't use Original quality or Audio Only."));
  }
  if (choice.target_size_mb && !within(*choice.target_size_mb, 1, 4096)) {
    return std::unexpected(refuse("A target size must be between 1 MB and 4 GB."));
  }
  if (auto format =
          check_export_format(content.frame, choice.preset, choice.container, choice.target_size_mb.has_value());
      !format) {
    return std::unexpected(format.error());
  }
  return content;
}

AppStatus check_background_image_file(const StyleContent& content) {
  if (!content.frame) return {};
  const auto* image = std::get_if<ImageBackground>(&content.frame->background);
  if (image == nullptr) return {};
  const auto refused = std::unexpected(refuse("Choose the background image again."));
  std::error_code ec;
  const std::filesystem::path path(settings::trim(image->path));
  // The error_code overload reports a missing or unreachable path as false instead of throwing.
  if (!std::filesystem::is_regular_file(path, ec)) return refused;
  std::ifstream file(path, std::ios::binary);
  std::array<char, 16> head{};
  file.read(head.data(), head.size());
  // Only the bytes really read are compared. A file that is empty or fails to open gives a count
  // of 0 and is refused; 16 bytes are enough, as the longest signature ends at byte 12.
  if (!looks_like_image(std::string_view(head.data(), static_cast<std::size_t>(file.gcount())))) return refused;
  return {};
}

}  // namespace kovane::presets
