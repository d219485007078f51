// Feeds arbitrary bytes to the host's readers of JSON text: the strict tree reader behind the
// settings, presets and projects, the settings file reader, and the bounded reader that takes the
// page's arguments on to the settings argument reader. Every input must be read or refused with
// a message; settings that read must be written and read back unchanged; nothing may crash, hang
// or trip a sanitizer, however deep the text nests.
#include <cstdint>
#include <cstdlib>
#include <string>

#include <nlohmann/json.hpp>

#include "settings/json_node.h"
#include "settings/settings_json.h"
#include "shell/bounded_json.h"

namespace {

using kovane::settings::Settings;

void check_round_trip(const Settings& read) {
  auto written = kovane::settings::serialize_settings(read);
  if (!written) return;  // text fields that are not UTF-8 are refused, not written
  auto again = kovane::settings::parse_settings_json(*written);
  if (!again || !(*again == read)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);

  auto tree = kovane::settings::json_text::parse(text);
  if (!tree && tree.error().empty()) std::abort();
  if (tree)
    (void)kovane::settings::json_text::to_json(*tree).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);

  auto settings = kovane::settings::parse_settings_json(text);
  if (!settings && settings.error().empty()) std::abort();
  if (settings) check_round_trip(*settings);

  auto value = kovane::shell::parse_bounded_json(text);
  if (!value) {
    if (value.error().reason.empty()) std::abort();
    return 0;
  }
  (void)value->dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  auto argument = kovane::settings::parse_settings_value(*value);
  if (!argument && argument.error().empty()) std::abort();
  if (argument) check_round_trip(*argument);
  return 0;
}
