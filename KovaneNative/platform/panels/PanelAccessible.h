#pragma once

// What assistive technology sees of a panel's painted controls: each control is an ATK object of
// its own (a role, a name, its place on screen, a value where it shows one, and a "click" action
// that presses it as the pointer would), a child of the panel window's own accessible. The window
// asks the panel for its controls whenever assistive technology looks, so they always match what
// is painted; once it has looked, the panel says when they change (refreshAccessible), and a
// changed name, value or state is announced. Main thread only.

#include <atk/atk.h>
#include <gtk/gtk.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "panels/Geometry.h"

namespace kovane::native::panels::gtk {

// A number a control shows (AtkValue), such as the seconds a countdown has left.
struct AccessibleValue {
  double current = 0;
  double minimum = 0;
  double maximum = 0;

  friend bool operator==(const AccessibleValue&, const AccessibleValue&) = default;
};

struct AccessibleControl {
  AtkRole role = ATK_ROLE_PUSH_BUTTON;
  std::string name;
  Rect frame;  // in the window
  bool enabled = true;
  bool checked = false;   // a toggle that is on, the chosen one of radio buttons
  bool pressable = true;  // offers "click"; a drawing area that only takes drags does not
  int container = -1;     // the index of the control that holds this one; -1 for the window
  std::optional<AccessibleValue> value;

  friend bool operator==(const AccessibleControl&, const AccessibleControl&) = default;
};

struct AccessibleHooks {
  std::function<std::vector<AccessibleControl>()> controls;
  std::function<void(Point)> click;  // a press and release of the first button at a point of the window
};

// A GtkWindow (as gtk_window_new makes) whose accessible lists the controls `hooks` gives; the
// hooks must outlive the window or be cleared with forgetAccessibleHooks first.
GtkWidget* newAccessibleWindow(GtkWindowType type, AccessibleHooks* hooks);
void forgetAccessibleHooks(GtkWidget* window);
// Reads the controls again if assistive technology has looked at them, and announces what changed.
void refreshAccessible(GtkWidget* window);

}  // namespace kovane::native::panels::gtk
