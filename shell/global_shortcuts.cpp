#include "shell/global_shortcuts.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <keybinder.h>

#include <algorithm>
#include <vector>

#include <fmt/format.h>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

#include "shell/accelerator.h"
#include "shell/gobject_ptr.h"

namespace kovane::shell {

struct GlobalShortcuts::Binding {
  GlobalShortcuts* owner = nullptr;
  std::string keystring;      // what keybinder grabbed
  std::string accelerator;    // what the caller registered
  std::vector<int> keycodes;  // the keys that type the combination's key
  bool held = false;          // pressed and not yet released
  guint32 last_press = 0;     // server time of the latest press or repeat
};

namespace {

Display* x_display() {
  GdkDisplay* display = gdk_display_get_default();
  return display && GDK_IS_X11_DISPLAY(display) ? GDK_DISPLAY_XDISPLAY(display) : nullptr;
}

std::vector<int> keycodes_of(guint key) {
  std::vector<int> codes;
  GdkKeymapKey* keys = nullptr;
  gint count = 0;
  if (gdk_keymap_get_entries_for_keyval(gdk_keymap_get_for_display(gdk_display_get_default()), key, &keys, &count)) {
    for (gint i = 0; i < count; ++i) codes.push_back(static_cast<int>(keys[i].keycode));
    g_free(keys);
  }
  return codes;
}

// How long after a press its key's next repeat may come: the server's delay before the first
// repeat and one interval more, and a second for a busy server, whose repeats come late (a late
// repeat taken for a new press would run a held shortcut twice). Only a press after a release that
// was never seen needs the window: a new press within it is taken for a repeat.
guint32 repeat_window() {
  constexpr unsigned int kLateServer = 1000;
  unsigned int delay = 660;
  unsigned int interval = 40;
  if (Display* display = x_display()) XkbGetAutoRepeatRate(display, XkbUseCoreKbd, &delay, &interval);
  return delay + interval + kLateServer;
}

// Whether one of the keys is down right now, as the server sees it.
bool any_key_down(const std::vector<int>& keycodes) {
  Display* display = x_display();
  if (!display) return true;
  char keys[32] = {};
  XQueryKeymap(display, keys);
  return std::ranges::any_of(keycodes,
                             [&](int code) { return code >= 0 && code < 256 && (keys[code / 8] & (1 << (code % 8))); });
}

// Without the server's detectable repeat, a repeat comes as a release at once followed by a press
// of the same key at the same time.
bool release_starts_a_repeat(const XKeyEvent& release) {
  Display* display = release.display;
  if (XEventsQueued(display, QueuedAfterReading) == 0) return false;
  XEvent next;
  XPeekEvent(display, &next);
  return next.type == KeyPress && next.xkey.keycode == release.keycode && next.xkey.time == release.time;
}

}  // namespace

GlobalShortcuts::GlobalShortcuts(PressFn on_press) : on_press_(std::move(on_press)) {
#if defined(__SANITIZE_ADDRESS__)
  // keybinder opens an X connection of its own here and keeps it for the whole process: there is
  // no call that closes it, so the leak checker is told not to count it.
  __lsan::ScopedDisabler library_lifetime;
#endif
  keybinder_init();
  repeat_window_ = repeat_window();
  if (GdkWindow* root = gdk_get_default_root_window()) gdk_window_add_filter(root, &on_root_event, this);
}

GlobalShortcuts::~GlobalShortcuts() {
  unregister_all();
  if (GdkWindow* root = gdk_get_default_root_window()) gdk_window_remove_filter(root, &on_root_event, this);
}

ShellStatus GlobalShortcuts::register_accelerator(std::string_view accelerator) {
  if (!keybinder_supported()) return std::unexpected(std::string("global shortcuts need an X11 session"));
  auto parsed = parse_accelerator_text(accelerator);
  if (!parsed) return std::unexpected(parsed.error());
  const std::string keystring = parsed->gtk_text();
  guint key = 0;
  GdkModifierType modifiers{};
  gtk_accelerator_parse(keystring.c_str(), &key, &modifiers);
  if (key == 0) return std::unexpected(fmt::format("GTK cannot read the accelerator `{}`", accelerator));
  GCharPtr canonical(gtk_accelerator_name(key, modifiers));
  if (bindings_.contains(canonical.get())) {
    return std::unexpected(fmt::format("{} is already registered", accelerator));
  }
  auto binding = std::make_unique<Binding>(Binding{this, keystring, std::string(accelerator), keycodes_of(key)});
  if (!keybinder_bind(keystring.c_str(), on_key, binding.get())) {
    return std::unexpected(fmt::format("{} could not be grabbed; another application may hold it", accelerator));
  }
  bindings_.emplace(canonical.get(), std::move(binding));
  return {};
}

void GlobalShortcuts::unregister_all() {
  for (auto& [name, binding] : bindings_) keybinder_unbind(binding->keystring.c_str(), on_key);
  bindings_.clear();
}

void GlobalShortcuts::on_key(const char*, void* data) {
  auto* binding = static_cast<Binding*>(data);
  // A held key repeats its press; only the first one counts. The press's own time decides, not
  // the keyboard as it is when a busy loop gets to the event: repeats read after the release
  // would otherwise count. A press long after the last one counts even when its release was
  // never seen.
  const guint32 time = keybinder_get_current_event_time();
  if (binding->held) {
    const bool repeat =
        time != 0 ? time - binding->last_press <= binding->owner->repeat_window_ : any_key_down(binding->keycodes);
    binding->last_press = time;
    if (repeat) return;
  }
  binding->held = true;
  binding->last_press = time;
  if (binding->owner->on_press_) binding->owner->on_press_(binding->accelerator);
}

GdkFilterReturn GlobalShortcuts::on_root_event(GdkXEvent* xevent, GdkEvent*, gpointer self) {
  const auto* event = static_cast<const XEvent*>(xevent);
  if (event->type != KeyRelease) return GDK_FILTER_CONTINUE;
  auto* shortcuts = static_cast<GlobalShortcuts*>(self);
  const int keycode = static_cast<int>(event->xkey.keycode);
  for (auto& [name, binding] : shortcuts->bindings_) {
    if (!binding->held || std::ranges::find(binding->keycodes, keycode) == binding->keycodes.end()) continue;
    if (!release_starts_a_repeat(event->xkey)) binding->held = false;
  }
  return GDK_FILTER_CONTINUE;
}

}  // namespace kovane::shell
