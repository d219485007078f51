#pragma once

// The tray's built-in image: a 44 x 44 PNG, black with alpha only (a ring broken into four arcs
// at top, bottom, left and right), so a tray host can tint it for light and dark panels.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

namespace kovane::shell {

std::span<const std::uint8_t> tray_image_png();

// Writes the image into `dir` as "<name>-symbolic.png" (the suffix tells the tray host that it
// may recolour the image) after checking that it decodes, and returns the file's path. The file
// appears whole or not at all.
std::expected<std::filesystem::path, std::string> write_tray_image(const std::filesystem::path& dir,
                                                                   std::string_view name);

}  // namespace kovane::shell
