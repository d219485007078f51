#pragma once

// The tray icon with its menu (a status notifier item through libayatana-appindicator; without a
// tray host it simply shows nothing).
//
// Threads: main thread only.

#include <expected>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtk/gtk.h>
typedef struct _AppIndicator AppIndicator;

#include "shell/app.h"
#include "shell/gobject_ptr.h"

namespace kovane::shell {

// Owns a menu: destroys it (GTK keeps menus alive in their own toplevel) and drops the reference.
struct MenuDeleter {
  void operator()(GtkWidget* menu) const {
    gtk_widget_destroy(menu);
    g_object_unref(menu);
  }
};
using MenuPtr = std::unique_ptr<GtkWidget, MenuDeleter>;

class Tray {
 public:
  using ClickFn = std::function<void(const std::string& id)>;

  // `icon` names a PNG file (its folder becomes the indicator's icon theme path) or, without a
  // folder, an icon of the desktop's theme.
  static std::expected<std::unique_ptr<Tray>, std::string> create(const std::string& id, const std::string& title,
                                                                  const std::filesystem::path& icon,
                                                                  std::vector<TrayMenuItem> menu, ClickFn on_click);
  ~Tray();
  Tray(const Tray&) = delete;
  Tray& operator=(const Tray&) = delete;

  ShellStatus set_menu(std::vector<TrayMenuItem> menu);
  void set_title(const std::optional<std::string>& title);
  void set_visible(bool visible);
  ShellStatus set_item_text(std::string_view id, const std::string& text);

  // Shown, and taken by a status notifier host or, for the fallback icon, an XEmbed system tray.
  bool shown() const;

  // The menu currently installed.
  GtkWidget* menu() const { return menu_.get(); }

 private:
  Tray(AppIndicator* indicator, ClickFn on_click);
  static void on_activate(GtkMenuItem* item, gpointer self);
  static void on_connection_changed(AppIndicator* indicator, gboolean connected, gpointer self);

  GObjectPtr<AppIndicator> indicator_;
  MenuPtr menu_;
  std::map<std::string, GtkMenuItem*, std::less<>> items_;
  ClickFn on_click_;
  bool visible_ = true;
  bool connected_ = false;  // to a status notifier watcher
};

}  // namespace kovane::shell
