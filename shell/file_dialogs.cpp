/*
 * Shows a native file chooser and blocks the caller until the user answers. On the main thread
 * run_file_dialog uses a nested loop; from another thread it posts the dialog to the main thread
 * and waits on a future that on_response fulfils. Both ways share make_dialog and chosen_path, so
 * options and answers are treated alike.
 */
#include "shell/file_dialogs.h"

#include <gtk/gtk.h>

#include <future>
#include <memory>

#include "shell/gobject_ptr.h"
#include "shell/main_thread.h"

namespace kovane::shell {
namespace {

using Answer = std::optional<std::filesystem::path>;

GtkFileChooserNative* make_dialog(FileDialogKind kind, const FileDialogOptions& options, GtkWindow* parent) {
  GtkFileChooserAction action = GTK_FILE_CHOOSER_ACTION_OPEN;
  const char* accept = "_Open";
  if (kind == FileDialogKind::SaveFile) {
    action = GTK_FILE_CHOOSER_ACTION_SAVE;
    accept = "_Save";
  } else if (kind == FileDialogKind::PickFolder) {
    action = GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER;
    accept = "_Select";
  }
  GtkFileChooserNative* dialog = gtk_file_chooser_native_new(options.title.c_str(), parent, action, accept, "_Cancel");
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(dialog), TRUE);
  if (options.directory) gtk_file_chooser_set_current_folder(chooser, options.directory->c_str());
  if (kind == FileDialogKind::SaveFile) {
    gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
    if (!options.file_name.empty()) gtk_file_chooser_set_current_name(chooser, options.file_name.c_str());
  }
  for (const auto& filter : options.filters) {
    GtkFileFilter* file_filter = gtk_file_filter_new();
    gtk_file_filter_set_name(file_filter, filter.name.c_str());
    for (const auto& extension : filter.extensions) {
      // GTK matches patterns by case; offer both spellings of the extension.
      std::string lower = extension, upper = extension;
      for (auto& c : lower) c = static_cast<char>(g_ascii_tolower(c));
      for (auto& c : upper) c = static_cast<char>(g_ascii_toupper(c));
      gtk_file_filter_add_pattern(file_filter, ("*." + lower).c_str());
      // An extension without letters, such as "001", is the same in both spellings and is added
      // once.
      if (upper != lower) gtk_file_filter_add_pattern(file_filter, ("*." + upper).c_str());
    }
    // The chooser takes over the new filter's floating reference, so nothing is released here.
    gtk_file_chooser_add_filter(chooser, file_filter);
  }
  return dialog;
}

// Cancelling, closing the dialog and choosing something without a local path all give nullopt, so
// callers can't tell them apart.
Answer chosen_path(GtkFileChooserNative* dialog, gint response) {
  if (response != GTK_RESPONSE_ACCEPT) return std::nullopt;
  GCharPtr file(gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog)));
  if (!file) return std::nullopt;
  return std::filesystem::path(file.get());
}

// Lives on the heap from the post until the response, keeping the dialog and the promise alive
// after the posted function has returned.
struct PendingDialog {
  GObjectPtr<GtkFileChooserNative> dialog;
  std::promise<Answer> answer;
};

void on_response(GtkNativeDialog* dialog, gint response, gpointer data) {
  std::unique_ptr<PendingDialog> pending(static_cast<PendingDialog*>(data));
  // The handler is disconnected because its data is freed on return, and another response would
  // reach a dangling pointer.
  g_signal_handlers_disconnect_by_data(dialog, data);
  pending->answer.set_value(chosen_path(GTK_FILE_CHOOSER_NATIVE(dialog), response));
}

}  // namespace

std::optional<std::filesystem::path> run_file_dialog(FileDialogKind kind, const FileDialogOptions& options,
                                                     std::function<GtkWindow*()> parent) {
  if (on_main_thread()) {
    // Called on the loop's own thread: a nested loop is the only way to wait here.
    auto dialog = GObjectPtr<GtkFileChooserNative>::adopt(make_dialog(kind, options, parent ? parent() : nullptr));
    const gint response = gtk_native_dialog_run(GTK_NATIVE_DIALOG(dialog.get()));
    return chosen_path(dialog.get(), response);
  }
  auto pending = std::make_unique<PendingDialog>();
  auto answer = pending->answer.get_future();
  // Ownership leaves the unique_ptr here and is taken back in on_response.
  post_to_main([pending = pending.release(), kind, options, parent]() mutable {
    pending->dialog = GObjectPtr<GtkFileChooserNative>::adopt(make_dialog(kind, options, parent ? parent() : nullptr));
    g_signal_connect(pending->dialog.get(), "response", G_CALLBACK(on_response), pending);
    gtk_native_dialog_show(GTK_NATIVE_DIALOG(pending->dialog.get()));
  });
  // On the main thread this wait would block the loop that has to deliver the response, hence the
  // separate branch above.
  return answer.get();
}

}  // namespace kovane::shell
