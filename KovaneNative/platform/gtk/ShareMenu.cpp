/*
 * Builds a popup menu that passes a list of files to an e-mail helper, a chosen application or the
 * clipboard. showShareMenu finds a window to hang the menu on, adds the items and returns while
 * the menu is still open, so the handlers run later from the main loop. The file list therefore
 * travels as separate heap copies of Shared: one per menu item, freed with its signal closure, and
 * one more for the application dialog, freed by launchChosen.
 */
#include "platform/gtk/ShareMenu.h"

#include <gtk/gtk.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

#include "platform/glib/GOwned.h"
#include "platform/gtk/Clipboard.h"

namespace kovane::native::gtk {
namespace {

struct Shared {
  std::vector<std::filesystem::path> files;
};

void freeShared(gpointer data, GClosure*) {
  delete static_cast<Shared*>(data);
}

// The web view of the first visible top-level window that has one, depth first.
GtkWidget* findWebView(GtkWidget* widget) {
  // Matched by type name, so no WebKit header is needed here; a type whose name merely contains
  // this text counts too.
  if (std::strstr(G_OBJECT_TYPE_NAME(widget), "WebKitWebView") != nullptr) return widget;
  if (!GTK_IS_CONTAINER(widget)) return nullptr;
  GList* children = gtk_container_get_children(GTK_CONTAINER(widget));
  GtkWidget* found = nullptr;
  for (GList* item = children; item != nullptr && found == nullptr; item = item->next) {
    found = findWebView(GTK_WIDGET(item->data));
  }
  // Frees only the list links; the widgets still belong to their container.
  g_list_free(children);
  return found;
}

// The view the menu points into: a window's web view, else the window itself.
GtkWidget* anchorView() {
  GList* windows = gtk_window_list_toplevels();
  GtkWidget* webView = nullptr;
  GtkWidget* fallback = nullptr;
  for (GList* item = windows; item != nullptr && webView == nullptr; item = item->next) {
    GtkWidget* window = GTK_WIDGET(item->data);
    if (!gtk_widget_get_visible(window) || gtk_window_get_window_type(GTK_WINDOW(window)) != GTK_WINDOW_TOPLEVEL ||
        gtk_window_get_type_hint(GTK_WINDOW(window)) != GDK_WINDOW_TYPE_HINT_NORMAL) {
      continue;
    }
    webView = findWebView(window);
    // Remembers the first eligible window while the search goes on, so a web view in a later
    // window still wins over a plain earlier one.
    if (fallback == nullptr) fallback = window;
  }
  g_list_free(windows);
  return webView != nullptr ? webView : fallback;
}

void sendByEmail(GtkMenuItem*, gpointer data) {
  const auto* shared = static_cast<Shared*>(data);
  std::vector<std::string> arguments{"xdg-email"};
  for (const auto& file : shared->files) {
    arguments.emplace_back("--attach");
    arguments.push_back(file.string());
  }
  // The pointers refer into `arguments`, so they are taken only once that vector is complete:
  // growing it could move the strings. Two files give "xdg-email", "--attach", the first path,
  // "--attach", the second path, then the null that ends the list.
  std::vector<char*> argv;
  for (auto& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  GError* raw = nullptr;
  g_spawn_async(nullptr, argv.data(), nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr, nullptr, &raw);
  glib::ErrorPtr error(raw);
}

// Takes ownership of the Shared copy made in openWithOther and destroys the dialog whatever the
// response was.
void launchChosen(GtkDialog* dialog, gint response, gpointer data) {
  std::unique_ptr<Shared> shared(static_cast<Shared*>(data));
  if (response == GTK_RESPONSE_OK) {
    glib::Owned<GAppInfo> application(gtk_app_chooser_get_app_info(GTK_APP_CHOOSER(dialog)));
    if (application) {
      GList* files = nullptr;
      for (const auto& path : shared->files) files = g_list_append(files, g_file_new_for_path(path.c_str()));
      GError* raw = nullptr;
      g_app_info_launch(application.get(), files, nullptr, &raw);
      glib::ErrorPtr error(raw);
      // Launching does not take over the list, so both the links and the GFile references are
      // released here.
      g_list_free_full(files, g_object_unref);
    }
  }
  gtk_widget_destroy(GTK_WIDGET(dialog));
}

// The kind of file every one of them is; any file's kind when they differ.
std::string commonContentType(const std::vector<std::filesystem::path>& files) {
  std::string common;
  for (const auto& file : files) {
    // Guesses from the name alone, as no file content is passed. Two .png files keep "image/png";
    // a .png with a .jpg ends at once with the general kind.
    glib::CharsPtr type(g_content_type_guess(file.c_str(), nullptr, 0, nullptr));
    const std::string kind = type ? type.get() : "application/octet-stream";
    if (common.empty()) {
      common = kind;
    } else if (common != kind) {
      return "application/octet-stream";
    }
  }
  return common.empty() ? "application/octet-stream" : common;
}

void openWithOther(GtkMenuItem*, gpointer data) {
  const auto* shared = static_cast<Shared*>(data);
  // Applications for all the files, which the chosen one is then given together.
  const std::string kind = commonContentType(shared->files);
  GtkWidget* dialog = gtk_app_chooser_dialog_new_for_content_type(nullptr, GTK_DIALOG_MODAL, kind.c_str());
  // A fresh copy, because the menu and the item's own copy are destroyed while this dialog is
  // still open.
  g_signal_connect(dialog, "response", G_CALLBACK(launchChosen), new Shared(*shared));
  gtk_widget_show(dialog);
}

void copyFiles(GtkMenuItem*, gpointer data) {
  const auto* shared = static_cast<Shared*>(data);
  putOnClipboard(filesItem(shared->files));
}

// GTK emits "deactivate" before it activates the chosen item. Destroying the menu right there
// would take the item's handler and its files away before they were used, so the destruction waits
// for the main loop to be idle.
void destroyWhenIdle(GtkMenuShell* menu, gpointer) {
  g_idle_add(
      [](gpointer widget) -> gboolean {
        gtk_widget_destroy(GTK_WIDGET(widget));
        return G_SOURCE_REMOVE;
      },
      menu);
}

void addItem(GtkWidget* menu, const char* label, GCallback activate, const Shared& shared) {
  GtkWidget* item = gtk_menu_item_new_with_label(label);
  // The closure owns this copy and calls freeShared when it goes, whether or not the item was ever
  // chosen.
  g_signal_connect_data(item, "activate", activate, new Shared(shared), freeShared, GConnectFlags{});
  gtk_menu_shell_append(GTK_MENU_SHELL(menu), item);
}

}  // namespace

NativeStatus showShareMenu(const std::vector<std::filesystem::path>& files, std::optional<Anchor> anchor) {
  GtkWidget* view = anchorView();
  // Checked before anything is created: an unrealized widget has no GdkWindow, and the popup needs
  // one to be positioned against.
  if (view == nullptr || gtk_widget_get_window(view) == nullptr) {
    return fail(ErrorCode::invalidState, "Open the kovane capture window to share");
  }
  const Shared shared{files};
  GtkWidget* menu = gtk_menu_new();
  glib::CharsPtr mailer(g_find_program_in_path("xdg-email"));
  if (mailer) addItem(menu, "Send by Email", G_CALLBACK(sendByEmail), shared);
  addItem(menu, "Open With Another Application…", G_CALLBACK(openWithOther), shared);
  addItem(menu, "Copy", G_CALLBACK(copyFiles), shared);
  gtk_widget_show_all(menu);
  gtk_menu_attach_to_widget(GTK_MENU(menu), view, nullptr);
  // Gone once it closes, after the chosen item has run: a menu a share, not one more a share.
  g_signal_connect(menu, "deactivate", G_CALLBACK(destroyWhenIdle), nullptr);

  GtkAllocation bounds;
  gtk_widget_get_allocation(view, &bounds);
  // Without an anchor the menu opens at the middle of the view, 60 pixels down: x is 400 for a
  // view 800 wide.
  GdkRectangle rect{bounds.width / 2, 60, 1, 1};
  if (anchor) {
    // Truncation can turn a small size into 0, so a width of 0.4 becomes 1 and the rectangle is
    // never empty.
    rect = {static_cast<int>(anchor->x), static_cast<int>(anchor->y), std::max(1, static_cast<int>(anchor->width)),
            std::max(1, static_cast<int>(anchor->height))};
  }
  // A view without a window of its own is placed in its parent's window.
  if (!gtk_widget_get_has_window(view)) {
    rect.x += bounds.x;
    rect.y += bounds.y;
  }
  // The menu's top left corner meets the rectangle's bottom left corner, so it drops down from the
  // control.
  gtk_menu_popup_at_rect(GTK_MENU(menu), gtk_widget_get_window(view), &rect, GDK_GRAVITY_SOUTH_WEST,
                         GDK_GRAVITY_NORTH_WEST, nullptr);
  return {};
}

}  // namespace kovane::native::gtk
