/*
 * Wraps GTK's start and a few desktop queries, each with a fallback when GTK has no screen,
 * settings or display.
 */
#include "platform/panels/GtkSupport.h"

namespace kovane::native::panels::gtk {

bool ensureStarted() {
  static bool started = false;
  // Only success is remembered; a failed start is tried again next time.
  if (!started) started = gtk_init_check(nullptr, nullptr) != FALSE;
  return started;
}

bool composited() {
  GdkScreen* screen = gdk_screen_get_default();
  return screen != nullptr && gdk_screen_is_composited(screen) && gdk_screen_get_rgba_visual(screen) != nullptr;
}

bool reduceMotion() {
  GtkSettings* settings = gtk_settings_get_default();
  if (settings == nullptr) return false;
  // Stands if the property cannot be read.
  gboolean animations = TRUE;
  g_object_get(settings, "gtk-enable-animations", &animations, nullptr);
  return animations == FALSE;
}

void beep() {
  if (GdkDisplay* display = gdk_display_get_default()) gdk_display_beep(display);
}

}  // namespace kovane::native::panels::gtk
