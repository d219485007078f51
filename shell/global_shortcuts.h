#pragma once

// System-wide key combinations through X11 key grabs (keybinder-3.0). Each registered
// accelerator text is reported back exactly as it was registered. A combination held down is
// reported once: the key's repeats are dropped until it is released.
//
// Threads: main thread only.

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include <gdk/gdk.h>

#include "shell/app.h"

namespace kovane::shell {

class GlobalShortcuts {
 public:
  using PressFn = std::function<void(const std::string& accelerator)>;

  explicit GlobalShortcuts(PressFn on_press);
  ~GlobalShortcuts();
  GlobalShortcuts(const GlobalShortcuts&) = delete;
  GlobalShortcuts& operator=(const GlobalShortcuts&) = delete;

  ShellStatus register_accelerator(std::string_view accelerator);
  void unregister_all();

 private:
  struct Binding;
  static void on_key(const char* keystring, void* data);
  // Sees the releases of grabbed keys on the root window.
  static GdkFilterReturn on_root_event(GdkXEvent* xevent, GdkEvent* event, gpointer self);

  PressFn on_press_;
  guint32 repeat_window_ = 0;  // ms within which a held key's next press is a repeat
  // Keyed by GTK's canonical name of the combination, so two spellings of one combination clash.
  std::map<std::string, std::unique_ptr<Binding>> bindings_;
};

}  // namespace kovane::shell
