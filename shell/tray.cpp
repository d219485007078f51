/*
 * Puts an indicator with a GTK menu in the desktop's tray and turns menu clicks into calls of one
 * handler with the item's id. Entries become widgets in set_menu, which keeps a map from id to
 * widget for later text changes and stores the id on the widget for the way back. GTK signals
 * carry a raw pointer to the Tray, so handlers are disconnected before the Tray or a replaced menu
 * goes away. Whether the icon can be seen is worked out from the visibility last asked for, the
 * indicator's connection signal and, failing that, the X11 tray selection.
 */
#include "shell/tray.h"

#include <gdk/gdkx.h>
#include <libayatana-appindicator/app-indicator.h>

#include <fmt/format.h>

#include "shell/accelerator.h"

namespace kovane::shell {
namespace {

constexpr const char* kItemIdKey = "kovane-item-id";

// The text goes through the program's own parser first, then through GTK in GTK's spelling. GTK
// reports a failed parse only by leaving the key at 0.
std::expected<std::pair<guint, GdkModifierType>, std::string> gtk_accelerator(const std::string& text) {
  auto parsed = parse_accelerator_text(text);
  if (!parsed) return std::unexpected(parsed.error());
  guint key = 0;
  GdkModifierType modifiers{};
  gtk_accelerator_parse(parsed->gtk_text().c_str(), &key, &modifiers);
  if (key == 0) return std::unexpected(fmt::format("GTK cannot read the accelerator `{}`", text));
  return std::pair{key, modifiers};
}

}  // namespace

Tray::Tray(AppIndicator* indicator, ClickFn on_click)
    : indicator_(GObjectPtr<AppIndicator>::adopt(indicator)), on_click_(std::move(on_click)) {}

Tray::~Tray() {
  // The item pointers are still good here, because menu_ is destroyed only after this body has
  // run.
  for (auto& [id, item] : items_) g_signal_handlers_disconnect_by_data(item, this);
  g_signal_handlers_disconnect_by_data(indicator_.get(), this);
}

std::expected<std::unique_ptr<Tray>, std::string> Tray::create(const std::string& id, const std::string& title,
                                                               const std::filesystem::path& icon,
                                                               std::vector<TrayMenuItem> menu, ClickFn on_click) {
  // The path is split into an icon name and a search folder: "/a/b/tray.png" gives "tray" and
  // "/a/b", while a bare "tray" gives no folder.
  AppIndicator* indicator =
      app_indicator_new_with_path(id.c_str(), icon.stem().c_str(), APP_INDICATOR_CATEGORY_APPLICATION_STATUS,
                                  icon.has_parent_path() ? icon.parent_path().c_str() : nullptr);
  if (!indicator) return std::unexpected(std::string("the tray icon could not be created"));
  // The Tray has to exist before the signal is connected, since the callback receives its address.
  // From here an early return destroys it, which also disconnects the signal.
  std::unique_ptr<Tray> tray(new Tray(indicator, std::move(on_click)));
  app_indicator_set_title(indicator, title.c_str());
  g_signal_connect(indicator, "connection-changed", G_CALLBACK(on_connection_changed), tray.get());
  // The icon turns active only once its menu is in place; a bad entry ends the creation with no
  // icon shown.
  if (auto installed = tray->set_menu(std::move(menu)); !installed) return std::unexpected(installed.error());
  app_indicator_set_status(indicator, APP_INDICATOR_STATUS_ACTIVE);
  return tray;
}

ShellStatus Tray::set_menu(std::vector<TrayMenuItem> entries) {
  // Build the whole menu first, so a bad entry leaves the current one in place.
  MenuPtr menu(GTK_WIDGET(g_object_ref_sink(gtk_menu_new())));
  std::map<std::string, GtkMenuItem*, std::less<>> items;
  for (const auto& entry : entries) {
    GtkWidget* widget = nullptr;
    switch (entry.kind) {
      case TrayMenuItem::Kind::Separator: widget = gtk_separator_menu_item_new(); break;
      case TrayMenuItem::Kind::Item: widget = gtk_menu_item_new_with_label(entry.text.c_str()); break;
      case TrayMenuItem::Kind::Check:
        widget = gtk_check_menu_item_new_with_label(entry.text.c_str());
        gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(widget), entry.checked);
        break;
    }
    gtk_menu_shell_append(GTK_MENU_SHELL(menu.get()), widget);
    // Separators get no id and no handler, so set_item_text cannot find them.
    if (entry.kind == TrayMenuItem::Kind::Separator) continue;
    gtk_widget_set_sensitive(widget, entry.enabled);
    if (!entry.accelerator.empty()) {
      auto accelerator = gtk_accelerator(entry.accelerator);
      if (!accelerator) return std::unexpected(fmt::format("menu item `{}`: {}", entry.id, accelerator.error()));
      // This only displays the keys beside the text. No accelerator group is involved, so pressing
      // them does not activate the item.
      if (auto* label = gtk_bin_get_child(GTK_BIN(widget)); label && GTK_IS_ACCEL_LABEL(label)) {
        gtk_accel_label_set_accel(GTK_ACCEL_LABEL(label), accelerator->first, accelerator->second);
      }
    }
    // The widget owns this copy of the id and frees it when it is finalized.
    g_object_set_data_full(G_OBJECT(widget), kItemIdKey, g_strdup(entry.id.c_str()), g_free);
    // The first item keeps an id that repeats, and only items in the map are connected below, so
    // ids must be unique for each item to answer clicks.
    items.emplace(entry.id, GTK_MENU_ITEM(widget));
  }
  // Connected after the check marks are set: setting one activates the item.
  for (auto& [id, item] : items) g_signal_connect(item, "activate", G_CALLBACK(on_activate), this);
  gtk_widget_show_all(menu.get());

  // The old items are disconnected while their menu still exists. The indicator then takes the new
  // menu before the assignment to menu_ destroys the old one.
  for (auto& [id, item] : items_) g_signal_handlers_disconnect_by_data(item, this);
  app_indicator_set_menu(indicator_.get(), GTK_MENU(menu.get()));
  menu_ = std::move(menu);
  items_ = std::move(items);
  return {};
}

void Tray::set_title(const std::optional<std::string>& title) {
  // The second text is the guide from which a panel may reserve width. No title and an empty title
  // both clear the label.
  app_indicator_set_label(indicator_.get(), title ? title->c_str() : "", title ? title->c_str() : "");
}

void Tray::set_visible(bool visible) {
  visible_ = visible;
  app_indicator_set_status(indicator_.get(), visible ? APP_INDICATOR_STATUS_ACTIVE : APP_INDICATOR_STATUS_PASSIVE);
}

ShellStatus Tray::set_item_text(std::string_view id, const std::string& text) {
  // The map's transparent comparison lets a string_view be looked up without building a string.
  auto found = items_.find(id);
  if (found == items_.end()) return std::unexpected(fmt::format("the tray menu has no item `{}`", id));
  gtk_menu_item_set_label(found->second, text.c_str());
  return {};
}

bool Tray::shown() const {
  if (!visible_) return false;
  if (connected_) return true;
  // Without a status notifier host the indicator falls back to an icon that an XEmbed system tray
  // takes: there is one when someone owns the screen's tray selection.
  GdkDisplay* display = gdk_display_get_default();
  // On a display other than X11, such as Wayland, there is no tray selection to ask about.
  if (display == nullptr || !GDK_IS_X11_DISPLAY(display)) return false;
  // Each X screen has its own selection; screen 0 uses _NET_SYSTEM_TRAY_S0.
  const std::string selection =
      fmt::format("_NET_SYSTEM_TRAY_S{}", gdk_x11_screen_get_screen_number(gdk_display_get_default_screen(display)));
  Display* x = GDK_DISPLAY_XDISPLAY(display);
  return XGetSelectionOwner(x, XInternAtom(x, selection.c_str(), False)) != None;
}

void Tray::on_connection_changed(AppIndicator*, gboolean connected, gpointer self) {
  static_cast<Tray*>(self)->connected_ = connected != FALSE;
}

void Tray::on_activate(GtkMenuItem* item, gpointer self) {
  const auto* id = static_cast<const char*>(g_object_get_data(G_OBJECT(item), kItemIdKey));
  auto* tray = static_cast<Tray*>(self);
  // The handler receives a string built from the id for this call, so the text does not depend on
  // the widget staying alive. A check item flips its own mark on a click, and the handler is told
  // only the id.
  if (id && tray->on_click_) tray->on_click_(id);
}

}  // namespace kovane::shell
