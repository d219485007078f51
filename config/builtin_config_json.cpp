/*
 * Serialises the deep-link and updater settings to compact JSON text.
 */
#include <nlohmann/json.hpp>

#include "config/builtin_config.h"

namespace kovane::config {

std::string BuiltinConfig::plugins_json() const {
  const auto& plugins = configuration.plugins;
  // A brace list made up of pairs that start with a string becomes an object, hence the doubled
  // braces.
  nlohmann::json json = {
      {"deep-link", {{"desktop", {{"schemes", plugins.deep_link.desktop_schemes}}}}},
      {"updater", {{"endpoints", plugins.updater.endpoints}, {"pubkey", plugins.updater.pubkey}}},
  };
  return json.dump();
}

}  // namespace kovane::config
