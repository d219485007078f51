/*
 * Reads an application's icon out of the X properties of its open windows. The window list is
 * searched by class or instance name, and each match's icon property goes to the picker, which
 * chooses one size and unpacks it to BGRA bytes.
 */
#include "platform/x11/WindowIcon.h"

#include "platform/x11/Connection.h"
#include "platform/x11/Properties.h"
#include "platform/x11/Windows.h"

namespace kovane::native::x11 {

std::optional<image::BgraImage> pickIcon(const std::vector<std::uint32_t>& cardinals, std::int32_t size) {
  // The list's own size stands for "nothing picked yet", so an empty or malformed list ends as no
  // icon.
  std::size_t best = cardinals.size();
  std::int64_t bestSide = 0;
  for (std::size_t at = 0; at + 2 <= cardinals.size();) {
    const std::uint64_t w = cardinals[at];
    const std::uint64_t h = cardinals[at + 1];
    // The 64-bit product cannot overflow, and a picture that claims more cardinals than are left
    // ends the walk; pictures before it still count.
    if (w == 0 || h == 0 || w > 4096 || h > 4096 || at + 2 + w * h > cardinals.size()) break;
    const auto side = static_cast<std::int64_t>(std::max(w, h));
    // With size 32 and sides 16, 48, 32 in that order, 16 is taken first, 48 replaces it for being
    // large enough, and 32 replaces 48 for being closer.
    const bool better = best == cardinals.size() || (side >= size && (bestSide < size || side < bestSide)) ||
                        (side < size && bestSide < size && side > bestSide);
    if (better) {
      best = at;
      bestSide = side;
    }
    at += 2 + static_cast<std::size_t>(w * h);
  }
  if (best == cardinals.size()) return std::nullopt;
  image::BgraImage out;
  out.width = static_cast<std::int32_t>(cardinals[best]);
  out.height = static_cast<std::int32_t>(cardinals[best + 1]);
  out.pixels.resize(static_cast<std::size_t>(out.width) * static_cast<std::size_t>(out.height) * 4);
  for (std::size_t i = 0; i < static_cast<std::size_t>(out.width) * static_cast<std::size_t>(out.height); ++i) {
    const std::uint32_t argb = cardinals[best + 2 + i];
    out.pixels[i * 4 + 0] = static_cast<std::uint8_t>(argb & 0xff);
    out.pixels[i * 4 + 1] = static_cast<std::uint8_t>((argb >> 8) & 0xff);
    out.pixels[i * 4 + 2] = static_cast<std::uint8_t>((argb >> 16) & 0xff);
    out.pixels[i * 4 + 3] = static_cast<std::uint8_t>((argb >> 24) & 0xff);
  }
  return out;
}

std::optional<image::BgraImage> windowIconForClass(std::string_view className, std::int32_t size) {
  auto connection = Connection::shared();
  if (!connection) return std::nullopt;
  auto windows = listScreenWindows(**connection);
  if (!windows) return std::nullopt;
  for (const auto& w : *windows) {
    if (w.className != className && w.instanceName != className) continue;
    const auto icon = property(**connection, w.client, (*connection)->atom("_NET_WM_ICON"), 1u << 20);
    // A matching window without a usable icon does not end the search; a later window of the same
    // class may have one.
    if (auto picked = pickIcon(icon.cardinals(), size)) return picked;
  }
  return std::nullopt;
}

}  // namespace kovane::native::x11
