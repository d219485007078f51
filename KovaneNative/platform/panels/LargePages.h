#pragma once

// Memory for the scrolling capture's picture on large pages where the kernel offers them: the rows
// are tens of megabytes written once, and each small page costs a fault of its own.

#include <cstddef>

#include "panels/ScrollStitcher.h"

namespace kovane::native::panels::gtk {

// A block rounded up to whole large pages; throws std::bad_alloc when there is no memory.
ScrollStitcher::Block largePageBlock(std::size_t bytes);

}  // namespace kovane::native::panels::gtk
