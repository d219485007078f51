/*
 * Builds the selection's JSON request from the caller's two strings and the screenshot settings.
 */
#include "recorder/area_selection.h"

#include <nlohmann/json.hpp>

#include "settings/settings.h"

namespace kovane::recorder {

nlohmann::json select_area_params(const settings::Settings& settings, std::string_view aspect_ratio,
                                  std::string_view purpose) {
  // With timer_seconds at 3, purpose "screenshot" makes live true; another purpose makes it false.
  return nlohmann::json{{"aspect_ratio", aspect_ratio},
                        {"purpose", purpose},
                        {"live", purpose == "screenshot" && settings.screenshots.timer_seconds != 0},
                        {"magnifier", settings.screenshots.magnifier}};
}

}  // namespace kovane::recorder
