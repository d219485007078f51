#pragma once

#include <string_view>

namespace kovane::shell {

// The script injected at document start into the application's own pages: it defines
// window.__KOVANE_BRIDGE__ (invoke, callbacks, event delivery, file URLs) over the "kovane"
// script message handler, and starts a window drag from elements marked as drag regions.
std::string_view bridge_script();

// The attribute that marks an element as a window drag region.
inline constexpr std::string_view kDragRegionAttribute = "data-kovane-drag-region";

}  // namespace kovane::shell
