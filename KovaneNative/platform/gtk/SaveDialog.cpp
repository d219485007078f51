/*
 * Opens a native save dialog and hands its answer to a callback later, from the main loop.
 * chooseSaveLocation sets the dialog up, moves the callback into a heap-allocated Pending and
 * returns at once; onResponse takes back both the Pending and the dialog and releases them when
 * the answer arrives.
 */
#include "platform/gtk/SaveDialog.h"

#include <gtk/gtk.h>

#include "platform/glib/GOwned.h"

namespace kovane::native::gtk {
namespace {

struct Pending {
  std::function<void(std::optional<std::filesystem::path>)> done;
};

// Owns the Pending from its first line, so it is freed on every path. Cancelling, or a choice with
// no local file name, leaves `chosen` empty. The path is copied out before the dialog is released,
// because the chooser must still exist to be asked for it.
void onResponse(GtkNativeDialog* dialog, gint response, gpointer data) {
  std::unique_ptr<Pending> pending(static_cast<Pending*>(data));
  std::optional<std::filesystem::path> chosen;
  if (response == GTK_RESPONSE_ACCEPT) {
    glib::CharsPtr name(gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog)));
    if (name) chosen = std::filesystem::path(name.get());
  }
  g_object_unref(dialog);  // the reference chooseSaveLocation kept for the dialog's life
  pending->done(std::move(chosen));
}

// The window the dialog belongs to: the first visible top-level window.
GtkWindow* parentWindow() {
  GList* windows = gtk_window_list_toplevels();
  GtkWindow* found = nullptr;
  for (GList* item = windows; item != nullptr && found == nullptr; item = item->next) {
    auto* window = GTK_WINDOW(item->data);
    if (gtk_widget_get_visible(GTK_WIDGET(window)) && gtk_window_get_window_type(window) == GTK_WINDOW_TOPLEVEL) {
      found = window;
    }
  }
  g_list_free(windows);
  return found;
}

}  // namespace

void chooseSaveLocation(const std::string& suggestedName, const std::string& extension,
                        std::function<void(std::optional<std::filesystem::path>)> done) {
  GtkWindow* parent = parentWindow();
  GtkFileChooserNative* dialog =
      gtk_file_chooser_native_new("Save As", parent, GTK_FILE_CHOOSER_ACTION_SAVE, "_Save", "_Cancel");
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
  gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
  gtk_file_chooser_set_create_folders(chooser, TRUE);
  gtk_file_chooser_set_current_name(chooser, suggestedName.c_str());
  // An extension of "png" gives the pattern "*.png"; an empty one leaves the dialog without a
  // filter.
  if (!extension.empty()) {
    GtkFileFilter* filter = gtk_file_filter_new();
    const std::string pattern = "*." + extension;
    gtk_file_filter_set_name(filter, pattern.c_str());
    gtk_file_filter_add_pattern(filter, pattern.c_str());
    gtk_file_chooser_add_filter(chooser, filter);  // takes the filter's floating reference
  }
  if (parent != nullptr) gtk_window_present(parent);
  g_signal_connect(dialog, "response", G_CALLBACK(onResponse), new Pending{std::move(done)});
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
}

}  // namespace kovane::native::gtk
