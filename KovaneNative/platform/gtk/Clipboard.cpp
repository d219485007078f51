/*
 * Puts images, files and text on the system clipboard. An item is a list of target names with
 * their bytes, prepared up front; GTK is given only the names and calls back for the bytes when a
 * program pastes. The item therefore lives on the heap until GTK releases it. Plain text skips
 * this path and is handed to GTK directly.
 */
#include "platform/gtk/Clipboard.h"

#include <gtk/gtk.h>

#include <memory>

#include "platform/glib/GOwned.h"

namespace kovane::native::gtk {
namespace {

// Null when there is no default display; both put functions then return false.
GtkClipboard* systemClipboard() {
  GdkDisplay* display = gdk_display_get_default();
  if (display == nullptr) return nullptr;
  return gtk_clipboard_get_for_display(display, GDK_SELECTION_CLIPBOARD);
}

// Serves the item's bytes for the target the pasting program asked for (by its index).
void serveTarget(GtkClipboard*, GtkSelectionData* selection, guint info, gpointer data) {
  const auto* item = static_cast<const ClipboardItem*>(data);
  if (info >= item->targets.size()) return;
  const auto& [name, bytes] = item->targets[info];
  // The 8 is the unit size in bits, so the data goes out as plain bytes without byte swapping.
  gtk_selection_data_set(selection, gdk_atom_intern(name.c_str(), FALSE), 8,
                         reinterpret_cast<const guchar*>(bytes.data()), static_cast<gint>(bytes.size()));
}

void releaseItem(GtkClipboard*, gpointer data) {
  delete static_cast<ClipboardItem*>(data);
}

std::string fileUri(const std::filesystem::path& file) {
  // Only an absolute path has a URI; for others GLib returns null, which becomes an empty string
  // here.
  glib::CharsPtr uri(g_filename_to_uri(file.c_str(), nullptr, nullptr));
  return uri ? std::string(uri.get()) : std::string();
}

}  // namespace

bool putOnClipboard(ClipboardItem item) {
  GtkClipboard* clipboard = systemClipboard();
  if (clipboard == nullptr || item.targets.empty()) return false;
  gtk_clipboard_clear(clipboard);
  auto owned = std::make_unique<ClipboardItem>(std::move(item));
  std::vector<GtkTargetEntry> entries;
  for (std::size_t i = 0; i < owned->targets.size(); ++i) {
    // The index becomes the info value that serveTarget receives, so the order of targets must not
    // change afterwards.
    entries.push_back({const_cast<gchar*>(owned->targets[i].first.c_str()), 0, static_cast<guint>(i)});
  }
  if (!gtk_clipboard_set_with_data(clipboard, entries.data(), static_cast<guint>(entries.size()), serveTarget,
                                   releaseItem, owned.get())) {
    // GTK ignores the callbacks when setting fails, so the item is still ours and is freed here.
    return false;
  }
  owned.release();  // the clipboard frees it through releaseItem
  // Null with 0 offers all targets to a clipboard manager, so the content can outlive the program.
  gtk_clipboard_set_can_store(clipboard, nullptr, 0);
  return true;
}

bool putTextOnClipboard(const std::string& text) {
  GtkClipboard* clipboard = systemClipboard();
  if (clipboard == nullptr) return false;
  gtk_clipboard_clear(clipboard);
  gtk_clipboard_set_text(clipboard, text.data(), static_cast<gint>(text.size()));
  gtk_clipboard_set_can_store(clipboard, nullptr, 0);
  return true;
}

ClipboardItem imageItem(std::string pngBytes, const std::filesystem::path* file) {
  ClipboardItem item;
  item.targets.emplace_back("image/png", std::move(pngBytes));
  if (file != nullptr) {
    const std::string uri = fileUri(*file);
    item.targets.emplace_back("text/uri-list", uri + "\r\n");
    item.targets.emplace_back("x-special/gnome-copied-files", "copy\n" + uri);
  }
  return item;
}

ClipboardItem filesItem(std::span<const std::filesystem::path> files) {
  std::string uris;
  std::string copied = "copy";
  std::string paths;
  for (const auto& file : files) {
    const std::string uri = fileUri(file);
    uris += uri + "\r\n";
    copied += "\n" + uri;
    if (!paths.empty()) paths += "\n";
    paths += file.string();
  }
  ClipboardItem item;
  item.targets.emplace_back("text/uri-list", std::move(uris));
  item.targets.emplace_back("x-special/gnome-copied-files", std::move(copied));
  item.targets.emplace_back("text/plain;charset=utf-8", std::move(paths));
  return item;
}

ClipboardItem fileItem(const std::filesystem::path& file) {
  return filesItem({&file, 1});
}

}  // namespace kovane::native::gtk
