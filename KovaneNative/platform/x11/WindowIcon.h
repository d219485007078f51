#pragma once

// An application's icon from its windows' own _NET_WM_ICON (straight alpha).

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/image/BgraImage.h"

namespace kovane::native::x11 {

// The icon of the first window whose WM_CLASS class (or instance) equals `className`, in the
// size closest to `size` (the smallest at least that large, else the largest).
std::optional<image::BgraImage> windowIconForClass(std::string_view className, std::int32_t size);

// Picks from a _NET_WM_ICON value: repeated width, height and width * height ARGB cardinals.
std::optional<image::BgraImage> pickIcon(const std::vector<std::uint32_t>& cardinals, std::int32_t size);

}  // namespace kovane::native::x11
