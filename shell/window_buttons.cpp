#include "shell/window_buttons.h"

namespace kovane::shell {
namespace {

std::string kept(std::string_view side, bool minimize, bool maximize, bool close) {
  std::string out;
  while (!side.empty()) {
    const auto comma = side.find(',');
    const auto name = side.substr(0, comma);
    side = comma == std::string_view::npos ? std::string_view() : side.substr(comma + 1);
    // The page has no application menu or window icon of its own to show.
    const bool offered =
        (name == "minimize" && minimize) || (name == "maximize" && maximize) || (name == "close" && close);
    if (!offered || out.find(name) != std::string::npos) continue;
    if (!out.empty()) out += ',';
    out += name;
  }
  return out;
}

}  // namespace

ButtonLayout button_layout(std::string_view desktop, bool minimize, bool maximize, bool close) {
  // As GTK reads it: without a colon every button sits at the start.
  const auto colon = desktop.find(':');
  const auto start = desktop.substr(0, colon);
  const auto end = colon == std::string_view::npos ? std::string_view() : desktop.substr(colon + 1);
  return {kept(start, minimize, maximize, close), kept(end, minimize, maximize, close)};
}

}  // namespace kovane::shell
