#pragma once

// Whether a shortcut text is a key combination the global-shortcut facility can register:
// modifiers first, then exactly one key, joined by "+".

#include <string_view>

#include "errors/app_error.h"
#include "settings/settings.h"

namespace kovane::settings {

bool is_valid_accelerator(std::string_view accelerator);

// The first non-empty accelerator in field order that is not a valid combination gives
// InvalidRequest "The {label} shortcut "{text}" isn't a valid key combination.".
AppStatus check_shortcut_accelerators(const ShortcutSettings& shortcuts);

}  // namespace kovane::settings
