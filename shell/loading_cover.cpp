/*
 * Lays a drawing area over the web view and removes it on the first of several signs: the injected
 * script's message, a failed load, an ended web process or a timeout started when loading
 * finishes. They all lead to lift(), which also disconnects the others, so whichever comes first
 * wins. The constructor must run before the load starts, because the script is injected at
 * document start and watches the page's root element from there.
 */
#include "shell/loading_cover.h"

#include <string>

#include "config/builtin_config.h"
#include "shell/startup_trace.h"

namespace kovane::shell {
namespace {

// The page script spells this name out itself, so the two must be changed together or the message
// never arrives.
constexpr const char* kHandlerName = "kovanePainted";
// A page that loaded but never says it drew keeps its cover no longer than this.
constexpr guint kAfterLoadSeconds = 5;

// Tells the shell once a frame with content (text or a picture) has been drawn: a task queued from
// the animation frame that finds the content runs once that frame has been painted, without waiting
// a frame more.
constexpr const char* kPageScript = R"JS((function () {
  var handler = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.kovanePainted;
  if (!handler) return;
  var done = false;
  var pending = false;
  function drawn() {
    var root = document.getElementById('root');
    return !!root && (root.innerText.trim() !== '' || !!root.querySelector('svg, img, canvas, video'));
  }
  var observer = new MutationObserver(function () {
    if (done || pending) return;
    pending = true;
    requestAnimationFrame(function () {
      pending = false;
      if (done || !drawn()) return;
      done = true;
      observer.disconnect();
      setTimeout(function () { handler.postMessage('painted'); }, 0);
    });
  });
  observer.observe(document, { subtree: true, childList: true, characterData: true });
})();
)JS";

}  // namespace

std::optional<GdkRGBA> window_background(GtkWidget* window) {
  GdkRGBA* colour = nullptr;
  GtkStyleContext* style = gtk_widget_get_style_context(window);
  gtk_style_context_get(style, gtk_style_context_get_state(style), GTK_STYLE_PROPERTY_BACKGROUND_COLOR, &colour,
                        nullptr);
  if (!colour) return std::nullopt;
  GdkRGBA opaque = *colour;
  // GTK hands back an allocated copy, which is freed once its value has been taken.
  gdk_rgba_free(colour);
  opaque.alpha = 1;
  return opaque;
}

GdkRGBA page_background(bool dark) {
  // The page's --app-bg of each theme (web/ui/theme.css).
  constexpr GdkRGBA kLightPage{0xf7 / 255.0, 0xf7 / 255.0, 0xf5 / 255.0, 1};
  constexpr GdkRGBA kDarkPage{0x14 / 255.0, 0x14 / 255.0, 0x17 / 255.0, 1};
  return dark ? kDarkPage : kLightPage;
}

bool looks_dark(const GdkRGBA& background) {
  // Perceived brightness, with weights that sum to 1. The dark page colour above gives about 0.08
  // and the light one about 0.97; exactly 0.5 counts as light.
  return 0.299 * background.red + 0.587 * background.green + 0.114 * background.blue < 0.5;
}

LoadingCover::LoadingCover(GtkOverlay* overlay, WebKitWebView* view, WebKitUserContentManager* content)
    : view_(view), content_(content) {
  const std::string own_pages = std::string(config::kAppOrigin) + "/*";
  // The list ends with a null. Pages from other origins get no script, so for them the cover goes
  // by the load and process signals or the timeout.
  const gchar* allow_list[] = {own_pages.c_str(), nullptr};
  WebKitUserScript* script = webkit_user_script_new(kPageScript, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                    WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow_list, nullptr);
  webkit_user_content_manager_add_script(content_, script);
  // The manager holds its own reference, so this one can be dropped.
  webkit_user_script_unref(script);
  const std::string signal = std::string("script-message-received::") + kHandlerName;
  // Connected before the handler is registered, so that no message can arrive unheard.
  g_signal_connect(content_, signal.c_str(), G_CALLBACK(on_painted), this);
  webkit_user_content_manager_register_script_message_handler(content_, kHandlerName);

  g_signal_connect(view_, "load-changed", G_CALLBACK(on_load_changed), this);
  g_signal_connect(view_, "load-failed", G_CALLBACK(on_load_failed), this);
  g_signal_connect(view_, "web-process-terminated", G_CALLBACK(on_process_ended), this);

  cover_ = gtk_drawing_area_new();
  g_signal_connect(cover_, "draw", G_CALLBACK(on_draw), this);
  gtk_overlay_add_overlay(overlay, cover_);
  gtk_overlay_reorder_overlay(overlay, cover_, 0);
  // Input goes through the cover to the page beneath.
  gtk_overlay_set_overlay_pass_through(overlay, cover_, TRUE);
}

// The realize handler gets no pointer to this object, so it stays valid even if the cover is
// lifted and destroyed before the window is realized.
void LoadingCover::cover(GtkWindow* window) {
  window_ = window;
  // Until GTK first draws the mapped window, the server shows its own background for it.
  g_signal_connect_after(window_, "realize", G_CALLBACK(on_window_realized), nullptr);
}

// Lifting here also removes the timer and the signal handlers, which would otherwise call into a
// destroyed object.
LoadingCover::~LoadingCover() {
  lift();
}

void LoadingCover::lift() {
  if (!cover_) return;
  startup_mark("loading cover lifted");
  // A pending timeout holds a pointer to this object and must not outlive the cover.
  if (fallback_ != 0) g_source_remove(fallback_);
  fallback_ = 0;
  g_signal_handlers_disconnect_by_data(view_, this);
  g_signal_handlers_disconnect_by_data(content_, this);
  webkit_user_content_manager_unregister_script_message_handler(content_, kHandlerName);
  GtkWidget* cover = cover_;
  // Cleared before the widget is destroyed, so a call to lift() during the destruction returns at
  // once and shown() is already false.
  cover_ = nullptr;
  gtk_widget_destroy(cover);
}

gboolean LoadingCover::on_draw(GtkWidget* widget, cairo_t* cr, gpointer self) {
  // The window's own background, as GTK draws it behind a page that has no background of its own.
  auto* cover = static_cast<LoadingCover*>(self);
  // Before cover() has named a window there is no style to draw from.
  if (!cover->window_) return FALSE;
  gtk_render_background(gtk_widget_get_style_context(GTK_WIDGET(cover->window_)), cr, 0, 0,
                        gtk_widget_get_allocated_width(widget), gtk_widget_get_allocated_height(widget));
  return TRUE;
}

void LoadingCover::on_window_realized(GtkWidget* window, gpointer) {
  const auto colour = window_background(window);
  if (!colour) return;
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  gdk_window_set_background_rgba(gtk_widget_get_window(window), &*colour);
  G_GNUC_END_IGNORE_DEPRECATIONS
}

void LoadingCover::on_painted(WebKitUserContentManager*, WebKitJavascriptResult*, gpointer self) {
  static_cast<LoadingCover*>(self)->lift();
}

void LoadingCover::on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer self) {
  auto* cover = static_cast<LoadingCover*>(self);
  // Only the end of a load starts the timer, and a second one while it is pending does not extend
  // the wait.
  if (event != WEBKIT_LOAD_FINISHED || cover->fallback_ != 0) return;
  cover->fallback_ = g_timeout_add_seconds(
      kAfterLoadSeconds,
      +[](gpointer data) -> gboolean {
        auto* late = static_cast<LoadingCover*>(data);
        // Returning G_SOURCE_REMOVE ends this source, so its id is cleared first to keep lift()
        // from removing it as well.
        late->fallback_ = 0;
        late->lift();
        return G_SOURCE_REMOVE;
      },
      cover);
}

gboolean LoadingCover::on_load_failed(WebKitWebView*, WebKitLoadEvent, gchar*, GError*, gpointer self) {
  static_cast<LoadingCover*>(self)->lift();
  // FALSE leaves the failure to WebKit's default handling, so its error page can show now that the
  // cover is gone.
  return FALSE;
}

void LoadingCover::on_process_ended(WebKitWebView*, WebKitWebProcessTerminationReason, gpointer self) {
  static_cast<LoadingCover*>(self)->lift();
}

}  // namespace kovane::shell
