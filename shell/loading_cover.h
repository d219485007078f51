#pragma once

// What a window shows while its page loads: the window's own background, drawn by GTK over the web
// view until the page has drawn something of its own. Without it the view shows whatever its first
// empty frames hold (black on a desktop that does not composite) for as long as the page takes.
// The view goes on loading and drawing beneath it; the cover goes once the page says it has
// drawn content, when the load fails or the web process ends, and in any case a few seconds after
// the load finished.
//
// Threads: main thread only.

#include <optional>

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

namespace kovane::shell {

// The colour GTK fills the window with behind its content, made opaque; none when the theme names none.
std::optional<GdkRGBA> window_background(GtkWidget* window);

// The page's own background in its dark or light theme: the colour beneath the page, which its
// translucent parts (the sidebar) are blended over.
GdkRGBA page_background(bool dark);

// Whether a desktop whose windows have this background asks for dark pages: the page's theme
// under "System" before the page has said which it shows.
bool looks_dark(const GdkRGBA& background);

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
};

}  // namespace kovane::shell
