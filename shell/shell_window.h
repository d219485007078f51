#pragma once

// One window of the shell: a GTK window holding one web view that shows the application's own
// pages, with its events forwarded by label.
//
// Threads: main thread only.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "shell/app.h"
#include "shell/loading_cover.h"

namespace kovane::config {
struct WindowConfig;
}

namespace kovane::shell {

struct WindowSetup {
  const config::WindowConfig* config = nullptr;
  WebKitWebContext* context = nullptr;
  WebKitUserContentManager* content = nullptr;
  bool controlled_by_automation = false;
  GdkPixbuf* icon = nullptr;
  std::string start_url;
  // Draw with the processor instead of OpenGL (see render_mode.h).
  bool paint_with_processor = false;
  // The theme and motion the user chose, which the window's first colour and the page's first
  // frame take.
  PageAppearance page_appearance;
};

// Adds a style sheet of the user's level to every page the content manager serves, over the
// pages' own rules where it marks its values important.
void add_page_style(WebKitUserContentManager* content, const std::string& css);

class ShellWindow {
 public:
  using EventFn = std::function<void(ShellWindow& window, WindowEvent& event)>;

  ShellWindow(const WindowSetup& setup, EventFn on_event);
  ~ShellWindow();
  ShellWindow(const ShellWindow&) = delete;
  ShellWindow& operator=(const ShellWindow&) = delete;

  const std::string& label() const { return label_; }
  GtkWindow* window() const { return window_; }
  WebKitWebView* view() const { return view_; }
  bool alive() const { return window_ != nullptr; }

  void show();
  ShellStatus request(WindowRequest request);
  // Moves the window with the pointer when its primary button is still down on the page.
  void begin_drag();
  // `trace`, when not empty, names the script in the start-up trace once the page has run it.
  void evaluate(const std::string& script, std::string trace = {});

  // Counts page loads, so that an answer meant for an earlier page is not handed to a new one.
  std::uint64_t page_generation() const { return page_generation_; }
  // The page comes from the application's own origin.
  bool shows_local_page() const;

 private:
  // Puts the page's background of its dark or light theme beneath it: the window's, the cover's
  // and the view's.
  void show_theme(bool dark);
  static void on_page_theme(WebKitUserContentManager*, WebKitJavascriptResult* message, gpointer self);
  static gboolean on_delete(GtkWidget*, GdkEvent*, gpointer self);
  static gboolean on_key_press(GtkWidget*, GdkEventKey*, gpointer self);
  static void on_destroy(GtkWidget*, gpointer self);
  static gboolean on_focus_in(GtkWidget*, GdkEvent*, gpointer self);
  static gboolean on_focus_out(GtkWidget*, GdkEvent*, gpointer self);
  static gboolean on_configure(GtkWidget*, GdkEventConfigure*, gpointer self);
  static gboolean on_window_state(GtkWidget*, GdkEventWindowState*, gpointer self);
  static gboolean on_button_press(GtkWidget*, GdkEventButton*, gpointer self);
  static gboolean on_button_release(GtkWidget*, GdkEventButton*, gpointer self);
  static void on_load_changed(WebKitWebView*, WebKitLoadEvent, gpointer self);
  static void on_view_close(WebKitWebView*, gpointer self);

  void forward(WindowEventKind kind, bool* prevent_close = nullptr);

  std::string label_;
  EventFn on_event_;
  GtkWindow* window_ = nullptr;
  WebKitWebView* view_ = nullptr;
  WebKitUserContentManager* content_ = nullptr;
  std::unique_ptr<LoadingCover> cover_;
  // The window's colour: the page's background for the theme the page shows, in place of GTK's.
  GtkCssProvider* theme_css_ = nullptr;
  bool view_shows_window_colour_ = false;  // the view paints the window's colour beneath the page
  std::uint64_t page_generation_ = 0;
  int x_ = 0, y_ = 0, width_ = 0, height_ = 0;

  struct Press {
    bool down = false;
    guint button = 0;
    gint root_x = 0;
    gint root_y = 0;
    guint32 time = 0;
  } press_;
};

}  // namespace kovane::shell
