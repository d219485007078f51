#pragma once

// Where the window's own buttons sit when the page is drawn under its title bar: the desktop's
// button layout (GTK's "gtk-decoration-layout", such as "menu:minimize,maximize,close"), keeping
// only the buttons the window offers.

#include <string>
#include <string_view>

namespace kovane::shell {

struct ButtonLayout {
  std::string start;  // buttons before the title, comma-separated, in the desktop's order
  std::string end;    // buttons after it
};

ButtonLayout button_layout(std::string_view desktop, bool minimize, bool maximize, bool close);

}  // namespace kovane::shell
