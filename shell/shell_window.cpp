#include "shell/shell_window.h"

#include <algorithm>
#include <memory>

#include <fmt/format.h>

#include "config/builtin_config.h"
#include "shell/gobject_ptr.h"
#include "shell/shell_log.h"
#include "shell/startup_trace.h"
#include "shell/window_buttons.h"

namespace kovane::shell {
namespace {

constexpr std::string_view kTarget = "kovane_shell::window";

// The desktop's button layout, keeping only the buttons the window offers.
ButtonLayout window_button_layout(const config::WindowConfig& config) {
  gchar* desktop = nullptr;
  g_object_get(gtk_settings_get_default(), "gtk-decoration-layout", &desktop, nullptr);
  const std::string text = desktop ? desktop : ":minimize,maximize,close";
  g_free(desktop);
  return button_layout(text, config.minimizable, config.maximizable && config.resizable, config.closable);
}

// The window's own buttons of one side as a bare header bar laid over that corner of the page.
GtkWidget* window_buttons(const config::WindowConfig& config, const std::string& buttons, bool at_end) {
  GtkWidget* header = gtk_header_bar_new();
  gtk_header_bar_set_show_close_button(GTK_HEADER_BAR(header), TRUE);
  const std::string layout = at_end ? ":" + buttons : buttons + ":";
  gtk_header_bar_set_decoration_layout(GTK_HEADER_BAR(header), layout.c_str());
  gtk_header_bar_set_custom_title(GTK_HEADER_BAR(header), gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0));
  GtkCssProvider* css = gtk_css_provider_new();
  gtk_css_provider_load_from_data(
      css, "headerbar { background: none; border: none; box-shadow: none; min-height: 0; padding: 0; }", -1, nullptr);
  gtk_style_context_add_provider(gtk_widget_get_style_context(header), GTK_STYLE_PROVIDER(css),
                                 GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  g_object_unref(css);
  // The configured inset counts from the corner the buttons sit in.
  const auto position = config.traffic_light_position.value_or(config::LogicalPosition{12, 12});
  gtk_widget_set_halign(header, at_end ? GTK_ALIGN_END : GTK_ALIGN_START);
  gtk_widget_set_valign(header, GTK_ALIGN_START);
  if (at_end) {
    gtk_widget_set_margin_end(header, static_cast<int>(position.x));
  } else {
    gtk_widget_set_margin_start(header, static_cast<int>(position.x));
  }
  // The position names the buttons' centre line; GTK's buttons are taller than the platform's
  // the value was chosen for, so they are centred on it.
  gtk_widget_set_margin_top(header, std::max(0, static_cast<int>(position.y) - 14));
  return header;
}

// The room each side's buttons take, with their inset, as properties the page's header reads.
void tell_page_button_room(WebKitUserContentManager* content, GtkWidget* start, GtkWidget* end) {
  const auto room = [](GtkWidget* header) {
    if (!header) return 0;
    int natural = 0;
    gtk_widget_get_preferred_width(header, nullptr, &natural);
    return natural + gtk_widget_get_margin_start(header) + gtk_widget_get_margin_end(header);
  };
  add_page_style(content, fmt::format(":root {{ --window-buttons-start: {}px; --window-buttons-end: {}px; }}",
                                      room(start), room(end)));
}

void add_own_page_script(WebKitUserContentManager* content, const std::string& script) {
  const std::string own_pages = std::string(config::kAppOrigin) + "/*";
  const gchar* allow_list[] = {own_pages.c_str(), nullptr};
  WebKitUserScript* user_script =
      webkit_user_script_new(script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow_list, nullptr);
  webkit_user_content_manager_add_script(content, user_script);
  webkit_user_script_unref(user_script);
}

// The theme and motion the user chose, on the page's root element before any of the page's own code
// runs, so that its first frame already has them: the page reads them until its settings come.
void tell_page_appearance(WebKitUserContentManager* content, PageAppearance appearance) {
  const char* theme = appearance.theme == PageTheme::Dark    ? "dark"
                      : appearance.theme == PageTheme::Light ? "light"
                                                             : "system";
  const char* motion = appearance.motion == PageMotion::Reduce ? "reduce"
                       : appearance.motion == PageMotion::Full ? "full"
                                                               : "system";
  add_own_page_script(content, fmt::format("document.documentElement.dataset.theme = '{}';"
                                           "document.documentElement.dataset.motion = '{}';",
                                           theme, motion));
}

constexpr const char* kThemeHandler = "kovaneTheme";

// Tells the shell the theme the page shows (its root's class "dark") each time it changes: when the
// page's code has first applied it, and whenever the user or the system's preference changes it.
constexpr const char* kThemeWatchScript = R"JS((function () {
  var handler = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.kovaneTheme;
  if (!handler) return;
  var root = document.documentElement;
  var told = null;
  function tell() {
    var dark = root.classList.contains('dark');
    if (dark === told) return;
    told = dark;
    handler.postMessage(dark ? 'dark' : 'light');
  }
  new MutationObserver(tell).observe(root, { attributes: true, attributeFilter: ['class'] });
  document.addEventListener('DOMContentLoaded', tell);
})();
)JS";

void finish_evaluation(GObject* source, GAsyncResult* result, gpointer trace) {
  if (trace) {
    std::unique_ptr<std::string> name(static_cast<std::string*>(trace));
    startup_mark("page ran ", *name);
  }
  GError* raw_error = nullptr;
  JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, &raw_error);
  GErrorPtr error(raw_error);
  if (value) g_object_unref(value);
  if (error) shell_log(spdlog::level::debug, kTarget, "page script failed: {}", error->message);
}

}  // namespace

void add_page_style(WebKitUserContentManager* content, const std::string& css) {
  WebKitUserStyleSheet* sheet = webkit_user_style_sheet_new(css.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                            WEBKIT_USER_STYLE_LEVEL_USER, nullptr, nullptr);
  webkit_user_content_manager_add_style_sheet(content, sheet);
  webkit_user_style_sheet_unref(sheet);
}

ShellWindow::ShellWindow(const WindowSetup& setup, EventFn on_event)
    : label_(setup.config->label), on_event_(std::move(on_event)), content_(setup.content) {
  const config::WindowConfig& config = *setup.config;
  // The page first: its load starts the web process, the longest part of the wait for the first
  // screen, and the window is built while that process starts.
  WebKitSettings* settings = webkit_settings_new();
  if (setup.paint_with_processor) {
    webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  }
  // The page plays only the user's own recordings and music, and a Play whose click reaches the
  // player late on a busy machine (or comes from a shortcut) must not be refused as autoplay.
  WebKitWebsitePolicies* policies =
      webkit_website_policies_new_with_policies("autoplay", WEBKIT_AUTOPLAY_ALLOW, nullptr);
  view_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", setup.context, "user-content-manager",
                                       setup.content, "settings", settings, "website-policies", policies,
                                       "is-controlled-by-automation", setup.controlled_by_automation ? TRUE : FALSE,
                                       nullptr));
  g_object_unref(policies);
  g_object_unref(settings);
  // The view with, over it, the cover it keeps while its page loads and the window's buttons.
  GtkWidget* content = gtk_overlay_new();
  gtk_container_add(GTK_CONTAINER(content), GTK_WIDGET(view_));
  cover_ = std::make_unique<LoadingCover>(GTK_OVERLAY(content), view_, setup.content);
  tell_page_appearance(content_, setup.page_appearance);
  add_own_page_script(content_, kThemeWatchScript);
  g_signal_connect(content_, (std::string("script-message-received::") + kThemeHandler).c_str(),
                   G_CALLBACK(on_page_theme), this);
  webkit_user_content_manager_register_script_message_handler(content_, kThemeHandler);
  g_signal_connect(view_, "button-press-event", G_CALLBACK(on_button_press), this);
  g_signal_connect(view_, "button-release-event", G_CALLBACK(on_button_release), this);
  g_signal_connect(view_, "load-changed", G_CALLBACK(on_load_changed), this);
  g_signal_connect(view_, "close", G_CALLBACK(on_view_close), this);
  webkit_web_view_load_uri(view_, setup.start_url.c_str());

  window_ = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
  gtk_window_set_title(window_, config.title.c_str());
  gtk_window_set_default_size(window_, static_cast<int>(config.size.width), static_cast<int>(config.size.height));

  if (config.max_size) {
    GdkGeometry geometry{};
    geometry.max_width = static_cast<int>(config.max_size->width);
    geometry.max_height = static_cast<int>(config.max_size->height);
    gtk_window_set_geometry_hints(window_, nullptr, &geometry, GDK_HINT_MAX_SIZE);
  }

  if (config.center) {
    gtk_window_set_position(window_, GTK_WIN_POS_CENTER);
  } else if (config.position) {
    gtk_window_move(window_, static_cast<int>(config.position->x), static_cast<int>(config.position->y));
  }
  gtk_window_set_resizable(window_, config.resizable);
  gtk_window_set_deletable(window_, config.closable);
  gtk_window_set_decorated(window_, config.decorations);
  gtk_window_set_keep_above(window_, config.always_on_top);
  gtk_window_set_keep_below(window_, config.always_on_bottom);
  if (config.visible_on_all_workspaces) gtk_window_stick(window_);
  gtk_window_set_skip_taskbar_hint(window_, config.skip_taskbar);
  gtk_window_set_accept_focus(window_, config.focusable);
  gtk_window_set_focus_on_map(window_, config.focus);
  if (setup.icon) gtk_window_set_icon(window_, setup.icon);

  // With an overlaid title bar the page reaches the top edge and only the window buttons are
  // drawn over it; otherwise a header bar, without its title text when the title is hidden.
  const bool overlay = config.decorations && config.title_bar_style == config::TitleBarStyle::Overlay;
  const ButtonLayout layout = window_button_layout(config);
  GtkWidget* start_buttons = nullptr;
  GtkWidget* end_buttons = nullptr;
  if (overlay) {
    GtkWidget* no_title_bar = gtk_fixed_new();
    gtk_widget_set_no_show_all(no_title_bar, TRUE);
    gtk_window_set_titlebar(window_, no_title_bar);
    if (!layout.start.empty()) start_buttons = window_buttons(config, layout.start, false);
    if (!layout.end.empty()) end_buttons = window_buttons(config, layout.end, true);
  } else if (config.decorations && config.hidden_title) {
    GtkWidget* header = gtk_header_bar_new();
    gtk_header_bar_set_show_close_button(GTK_HEADER_BAR(header), TRUE);
    const std::string joined = layout.start + ":" + layout.end;
    gtk_header_bar_set_decoration_layout(GTK_HEADER_BAR(header), joined.c_str());
    gtk_header_bar_set_custom_title(GTK_HEADER_BAR(header), gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0));
    gtk_window_set_titlebar(window_, header);
  }

  for (GtkWidget* buttons : {start_buttons, end_buttons}) {
    if (buttons) gtk_overlay_add_overlay(GTK_OVERLAY(content), buttons);
  }
  cover_->cover(window_);
  // The minimum belongs to the page's area: GTK adds whatever frame the window draws around it.
  if (config.min_size) {
    gtk_widget_set_size_request(content, static_cast<int>(config.min_size->width),
                                static_cast<int>(config.min_size->height));
  }
  gtk_container_add(GTK_CONTAINER(window_), content);
  gtk_widget_show_all(content);
  if (overlay) tell_page_button_room(setup.content, start_buttons, end_buttons);
  if (config.maximized) gtk_window_maximize(window_);
  if (config.fullscreen) gtk_window_fullscreen(window_);

  // The page's transparent parts show the window's own background. Nothing else can show through an
  // X window, so the view paints that colour beneath the page itself: a view left transparent puts
  // translucent parts (the sidebar) on the window without blending them where it paints on the
  // processor, over black at first and over its own last picture each time the window is shown again.
  view_shows_window_colour_ = config.transparent;
  // Beneath the page's content its root paints the page's own background of the theme it shows, in
  // the same frame as the theme: once the page's colour scheme changes WebKit paints its own canvas
  // colour there (white, or #1e1e1e for a dark scheme) in place of the view's, and the view's colour,
  // set from here once the page has said its theme, would come a frame or more after it.
  if (config.transparent) add_page_style(content_, ":root { background-color: var(--app-bg) !important; }");
  // Until the page says which theme it shows, the one it will show: the user's choice, or under
  // "System" the one the desktop's own colours ask for.
  const auto gtk_own = window_background(GTK_WIDGET(window_));
  const PageTheme theme = setup.page_appearance.theme;
  show_theme(theme == PageTheme::Dark || (theme == PageTheme::System && gtk_own && looks_dark(*gtk_own)));
  g_signal_connect(window_, "delete-event", G_CALLBACK(on_delete), this);
  g_signal_connect(window_, "key-press-event", G_CALLBACK(on_key_press), this);
  g_signal_connect(window_, "destroy", G_CALLBACK(on_destroy), this);
  g_signal_connect(window_, "focus-in-event", G_CALLBACK(on_focus_in), this);
  g_signal_connect(window_, "focus-out-event", G_CALLBACK(on_focus_out), this);
  g_signal_connect(window_, "configure-event", G_CALLBACK(on_configure), this);
  g_signal_connect(window_, "window-state-event", G_CALLBACK(on_window_state), this);
}

ShellWindow::~ShellWindow() {
  g_signal_handlers_disconnect_by_data(content_, this);
  webkit_user_content_manager_unregister_script_message_handler(content_, kThemeHandler);
  if (theme_css_) g_object_unref(theme_css_);
  if (!window_) return;
  cover_.reset();
  g_signal_handlers_disconnect_by_data(view_, this);
  g_signal_handlers_disconnect_by_data(window_, this);
  gtk_widget_destroy(GTK_WIDGET(window_));
}

void ShellWindow::show() {
  if (!window_) return;
  gtk_widget_show_all(GTK_WIDGET(window_));
  gtk_window_present(window_);
}

ShellStatus ShellWindow::request(WindowRequest request) {
  if (!window_) return std::unexpected(fmt::format("window `{}` is closed", label_));
  switch (request) {
    case WindowRequest::Show: gtk_widget_show(GTK_WIDGET(window_)); break;
    case WindowRequest::Hide: gtk_widget_hide(GTK_WIDGET(window_)); break;
    case WindowRequest::Minimize: gtk_window_iconify(window_); break;
    case WindowRequest::Unminimize: gtk_window_deiconify(window_); break;
    case WindowRequest::Focus: gtk_window_present(window_); break;
  }
  return {};
}

void ShellWindow::begin_drag() {
  if (!window_ || !press_.down) return;
  press_.down = false;
  gtk_window_begin_move_drag(window_, static_cast<gint>(press_.button), press_.root_x, press_.root_y, press_.time);
}

void ShellWindow::evaluate(const std::string& script, std::string trace) {
  if (!view_) return;
  auto* name = trace.empty() ? nullptr : new std::string(std::move(trace));
  webkit_web_view_evaluate_javascript(view_, script.c_str(), static_cast<gssize>(script.size()), nullptr, nullptr,
                                      nullptr, finish_evaluation, name);
}

bool ShellWindow::shows_local_page() const {
  if (!view_) return false;
  const char* uri = webkit_web_view_get_uri(view_);
  if (!uri) return false;
  const std::string_view text(uri);
  return text == config::kAppOrigin ||
         (text.starts_with(config::kAppOrigin) && text.size() > config::kAppOrigin.size() &&
          text[config::kAppOrigin.size()] == '/');
}

void ShellWindow::forward(WindowEventKind kind, bool* prevent_close) {
  WindowEvent event;
  event.kind = kind;
  event.prevent_close = prevent_close;
  if (on_event_) on_event_(*this, event);
}

// The window's background, the cover drawn with it and the view's background beneath the page all
// take the page's colour: never GTK's own, which the translucent sidebar would show through under a
// page of the other lightness, nor a colour the window shows while it is mapped again (after a
// recording, from the tray) before the page is drawn.
void ShellWindow::show_theme(bool dark) {
  if (!window_) return;
  const GdkRGBA colour = page_background(dark);
  GCharPtr text(gdk_rgba_to_string(&colour));
  const std::string css = fmt::format("window {{ background-color: {}; }}", text.get());
  if (!theme_css_) {
    theme_css_ = gtk_css_provider_new();
    gtk_style_context_add_provider(gtk_widget_get_style_context(GTK_WIDGET(window_)), GTK_STYLE_PROVIDER(theme_css_),
                                   GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  }
  gtk_css_provider_load_from_data(theme_css_, css.c_str(), -1, nullptr);
  // What the X server shows of the window before GTK draws it; set once realized by the cover.
  if (gtk_widget_get_realized(GTK_WIDGET(window_))) {
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    gdk_window_set_background_rgba(gtk_widget_get_window(GTK_WIDGET(window_)), &colour);
    G_GNUC_END_IGNORE_DEPRECATIONS
  }
  if (view_ && view_shows_window_colour_) webkit_web_view_set_background_color(view_, &colour);
}

void ShellWindow::on_page_theme(WebKitUserContentManager*, WebKitJavascriptResult* message, gpointer self) {
  JSCValue* value = webkit_javascript_result_get_js_value(message);
  if (!jsc_value_is_string(value)) return;
  GCharPtr theme(jsc_value_to_string(value));
  const std::string_view name(theme.get());
  if (name != "dark" && name != "light") return;
  startup_mark("page theme shown ", name);
  static_cast<ShellWindow*>(self)->show_theme(name == "dark");
}

gboolean ShellWindow::on_delete(GtkWidget*, GdkEvent*, gpointer self) {
  bool prevent = false;
  static_cast<ShellWindow*>(self)->forward(WindowEventKind::CloseRequested, &prevent);
  return prevent ? TRUE : FALSE;
}

// Ctrl+Q quits from any window, before the page sees the key.
gboolean ShellWindow::on_key_press(GtkWidget*, GdkEventKey* event, gpointer self) {
  const guint modifiers = event->state & gtk_accelerator_get_default_mod_mask();
  if (modifiers != GDK_CONTROL_MASK || gdk_keyval_to_lower(event->keyval) != GDK_KEY_q) return FALSE;
  static_cast<ShellWindow*>(self)->forward(WindowEventKind::QuitRequested);
  return TRUE;
}

void ShellWindow::on_destroy(GtkWidget*, gpointer self) {
  auto* window = static_cast<ShellWindow*>(self);
  window->cover_.reset();
  g_signal_handlers_disconnect_by_data(window->view_, window);
  window->window_ = nullptr;
  window->view_ = nullptr;
  window->forward(WindowEventKind::Destroyed);
}

gboolean ShellWindow::on_focus_in(GtkWidget*, GdkEvent*, gpointer self) {
  static_cast<ShellWindow*>(self)->forward(WindowEventKind::Focused);
  return FALSE;
}

gboolean ShellWindow::on_focus_out(GtkWidget*, GdkEvent*, gpointer self) {
  static_cast<ShellWindow*>(self)->forward(WindowEventKind::Unfocused);
  return FALSE;
}

gboolean ShellWindow::on_configure(GtkWidget*, GdkEventConfigure* event, gpointer self) {
  auto* window = static_cast<ShellWindow*>(self);
  const bool moved = event->x != window->x_ || event->y != window->y_;
  const bool resized = event->width != window->width_ || event->height != window->height_;
  window->x_ = event->x;
  window->y_ = event->y;
  window->width_ = event->width;
  window->height_ = event->height;
  if (resized) window->forward(WindowEventKind::Resized);
  if (moved) window->forward(WindowEventKind::Moved);
  return FALSE;
}

// Maximising and restoring change the size the page has, like a resize.
gboolean ShellWindow::on_window_state(GtkWidget*, GdkEventWindowState* event, gpointer self) {
  if (event->changed_mask & (GDK_WINDOW_STATE_MAXIMIZED | GDK_WINDOW_STATE_FULLSCREEN)) {
    static_cast<ShellWindow*>(self)->forward(WindowEventKind::Resized);
  }
  return FALSE;
}

gboolean ShellWindow::on_button_press(GtkWidget*, GdkEventButton* event, gpointer self) {
  auto* window = static_cast<ShellWindow*>(self);
  if (event->type == GDK_BUTTON_PRESS && event->button == GDK_BUTTON_PRIMARY) {
    window->press_ =
        Press{true, event->button, static_cast<gint>(event->x_root), static_cast<gint>(event->y_root), event->time};
  }
  return FALSE;
}

gboolean ShellWindow::on_button_release(GtkWidget*, GdkEventButton* event, gpointer self) {
  if (event->button == GDK_BUTTON_PRIMARY) static_cast<ShellWindow*>(self)->press_.down = false;
  return FALSE;
}

void ShellWindow::on_load_changed(WebKitWebView*, WebKitLoadEvent load_event, gpointer self) {
  if (load_event == WEBKIT_LOAD_COMMITTED) ++static_cast<ShellWindow*>(self)->page_generation_;
}

void ShellWindow::on_view_close(WebKitWebView* view, gpointer self) {
  auto* window = static_cast<ShellWindow*>(self);
  if (!window->window_) return;
  // A WebDriver session closing its browsing context expects the view to go away; a page's
  // window.close() is a close request like the title bar's.
  if (!webkit_web_view_is_controlled_by_automation(view)) {
    bool prevent = false;
    window->forward(WindowEventKind::CloseRequested, &prevent);
    if (prevent) return;
  }
  gtk_widget_destroy(GTK_WIDGET(window->window_));
}

}  // namespace kovane::shell
