#pragma once

// Which display a screenshot or a quick recording takes when none is named: the one under the
// pointer, else the main display.

#include <cstdint>
#include <memory>

#include "errors/app_error.h"
#include "runtime/runtime.h"

namespace kovane {
struct Core;
}

namespace kovane::screenshots {

// The main display of "enumerate_displays" ("is_main"), else its first; DisplayUnavailable "The
// selected display is no longer available." without displays; the native failure unchanged.
runtime::Task<AppResult<std::uint32_t>> main_display(std::shared_ptr<Core> core);

// The display under the pointer; when the lookup fails or finds none, main_display's answer.
runtime::Task<AppResult<std::uint32_t>> active_display(std::shared_ptr<Core> core);

}  // namespace kovane::screenshots
