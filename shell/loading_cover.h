#pragma once

// What a window shows while its page loads: the window's own background, drawn by GTK over the web
// view until the page has drawn something of its own. Without it the view shows whatever its first
// empty frames hold (black on a desktop that does not composite) for as long as the page takes.
// The view goes on loading and drawing beneath it; the cover goes once the page says it has
// drawn content, when the load fails or the web process ends, and in any case a few seconds after
// the load finished.
//
// Threads: main thread only.

#include <functional>
#include <optional>

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "shell/app.h"

namespace kovane::shell {

// The colour GTK fills the window with behind its content, made opaque; none when the theme names none.
std::optional<GdkRGBA> window_background(GtkWidget* window);

// The colour the window takes in place of GTK's `background` for the theme the user chose: the
// page's own background of that theme where GTK's is of the other lightness (a Dark theme on a
// light desktop, a Light one on a dark desktop); none where GTK's already fits.
std::optional<GdkRGBA> themed_background(PageTheme theme, const GdkRGBA& background);

class LoadingCover {
 public:
  // Adds the cover to `overlay` (which holds `view`) as its lowest overlay; `content` is the
  // view's user content manager, which carries the page's side. Made before the view's load.
  LoadingCover(GtkOverlay* overlay, WebKitWebView* view, WebKitUserContentManager* content);
  // The window the overlay goes into, whose background the cover shows; before it is realized.
  void cover(GtkWindow* window);
  ~LoadingCover();
  LoadingCover(const LoadingCover&) = delete;
  LoadingCover& operator=(const LoadingCover&) = delete;

  bool shown() const { return cover_ != nullptr; }
  // Uncovers the page; later calls do nothing.
  void lift();
  // Called once, as the cover goes (not when it is dropped with its window).
  void when_lifted(std::function<void()> then) { lifted_ = std::move(then); }

 private:
  static gboolean on_draw(GtkWidget* widget, cairo_t* cr, gpointer self);
  static void on_window_realized(GtkWidget* window, gpointer);
  static void on_painted(WebKitUserContentManager*, WebKitJavascriptResult*, gpointer self);
  static void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer self);
  static gboolean on_load_failed(WebKitWebView*, WebKitLoadEvent, gchar*, GError*, gpointer self);
  static void on_process_ended(WebKitWebView*, WebKitWebProcessTerminationReason, gpointer self);

  GtkWindow* window_ = nullptr;
  WebKitWebView* view_;
  WebKitUserContentManager* content_;
  GtkWidget* cover_ = nullptr;
  guint fallback_ = 0;
  std::function<void()> lifted_;
};

}  // namespace kovane::shell
