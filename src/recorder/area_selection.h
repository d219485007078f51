#pragma once

// The parameters of the native area selection, shared by the selection command and the screenshot
// actions so both ask for it the same way.

#include <string_view>

#include <nlohmann/json_fwd.hpp>

namespace kovane::settings {
struct Settings;
}

namespace kovane::recorder {

// {"aspect_ratio", "purpose", "live", "magnifier"}: live only for a screenshot taken with the timer
// on, so the selection leaves the screen moving during the countdown; magnifier as the screenshot
// settings say.
nlohmann::json select_area_params(const settings::Settings& settings, std::string_view aspect_ratio,
                                  std::string_view purpose);

}  // namespace kovane::recorder
