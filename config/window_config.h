#pragma once

// The settings of the one main window. Lengths are logical points. A few values describe window
// chrome that only some desktops draw (button position, sidebar material); the shell applies what
// GTK can and keeps the rest as data.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kovane::config {

struct LogicalSize {
  double width = 0;
  double height = 0;
};

struct LogicalPosition {
  double x = 0;
  double y = 0;
};

// Overlay: the title bar is drawn over the web content, which extends to the top edge.
enum class TitleBarStyle { Visible, Transparent, Overlay };

// "overlay" and "transparent" in any case; any other text is the ordinary title bar.
TitleBarStyle parse_title_bar_style(std::string_view text);

enum class Theme { Light, Dark };

struct WindowEffects {
  std::vector<std::string> effects;  // {"sidebar"}
  std::string state;                 // "followsWindowActiveState"
  std::optional<double> radius;
  bool interactive = false;
};

struct WindowConfig {
  std::string label;
  bool create = true;
  std::string url;  // relative to the application origin
  std::string title;
  LogicalSize size;
  std::optional<LogicalSize> min_size;
  std::optional<LogicalSize> max_size;
  std::optional<LogicalPosition> position;
  bool center = false;
  bool resizable = true;
  bool maximizable = true;
  bool minimizable = true;
  bool closable = true;
  bool fullscreen = false;
  bool maximized = false;
  bool focus = true;
  bool focusable = true;
  bool visible = true;
  bool decorations = true;
  TitleBarStyle title_bar_style = TitleBarStyle::Visible;
  bool hidden_title = false;
  std::optional<LogicalPosition> traffic_light_position;
  bool transparent = false;
  std::optional<WindowEffects> window_effects;
  bool shadow = true;
  std::optional<Theme> theme;  // unset: follow the system appearance
  bool always_on_top = false;
  bool always_on_bottom = false;
  bool visible_on_all_workspaces = false;
  bool content_protected = false;
  bool skip_taskbar = false;
  bool accept_first_mouse = false;
  bool drag_drop_enabled = true;
  bool incognito = false;
  bool zoom_hotkeys_enabled = false;
};

}  // namespace kovane::config
