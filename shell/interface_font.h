#pragma once

// Whether the desktop's interface font ("system-ui" in the page's style) is installed. Fontconfig
// puts the families it stands for in its place (Cantarell, Noto Sans UI, ...); when none of them is
// here, the web view looks for each of them, for every size and weight of text the page shows,
// before it settles on the next family of the page's list, and the first screen waits for that.

#include <fontconfig/fontconfig.h>

#include <string>

namespace kovane::shell {

// `config`: the font configuration to ask, the process's own when null.
bool interface_font_installed(FcConfig* config = nullptr);

// A user style sheet that leaves the interface font out of the page's font list, for a desktop
// that lacks it: the page is drawn in the same font, sans-serif, without the searches.
std::string without_interface_font_css();

}  // namespace kovane::shell
