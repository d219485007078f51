#include "platform/glib/DesktopFiles.h"

#include <gio/gio.h>

#include <memory>

#include "platform/glib/GOwned.h"

namespace kovane::native::glib {
namespace {

// A file manager that does not answer within this time is treated as absent.
constexpr int kShowItemsTimeoutMs = 5000;

std::unexpected<NativeError> noApplication() {
  return fail(ErrorCode::ioError, "No application could open the file");
}

bool launchDefault(GFile* file) {
  CharsPtr uri(g_file_get_uri(file));
  GError* raw = nullptr;
  const bool launched = g_app_info_launch_default_for_uri(uri.get(), nullptr, &raw);
  ErrorPtr error(raw);
  return launched;
}

// A reveal on its way: the file, until the file manager has answered or the folder was opened.
struct Reveal {
  Owned<GFile> file;
};

// Without an answer from a file manager the folder opens in its default application; nothing is
// reported back (a reveal has no answer of its own).
void openFolderInstead(std::unique_ptr<Reveal> reveal) {
  Owned<GFile> folder(g_file_get_parent(reveal->file.get()));
  if (folder) (void)launchDefault(folder.get());
}

void shown(GObject* bus, GAsyncResult* result, gpointer data) {
  std::unique_ptr<Reveal> reveal(static_cast<Reveal*>(data));
  GError* raw = nullptr;
  VariantPtr reply(g_dbus_connection_call_finish(G_DBUS_CONNECTION(bus), result, &raw));
  ErrorPtr error(raw);
  if (!reply) openFolderInstead(std::move(reveal));
}

void connected(GObject*, GAsyncResult* result, gpointer data) {
  std::unique_ptr<Reveal> reveal(static_cast<Reveal*>(data));
  GError* raw = nullptr;
  Owned<GDBusConnection> bus(g_bus_get_finish(result, &raw));
  ErrorPtr error(raw);
  if (!bus) return openFolderInstead(std::move(reveal));
  CharsPtr uri(g_file_get_uri(reveal->file.get()));
  const gchar* uris[] = {uri.get(), nullptr};
  g_dbus_connection_call(bus.get(), "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
                         "org.freedesktop.FileManager1", "ShowItems", g_variant_new("(^ass)", uris, ""), nullptr,
                         G_DBUS_CALL_FLAGS_NO_AUTO_START, kShowItemsTimeoutMs, nullptr, shown, reveal.release());
}

}  // namespace

NativeStatus moveToTrash(const std::filesystem::path& path) {
  Owned<GFile> file(g_file_new_for_path(path.c_str()));
  GError* raw = nullptr;
  const bool moved = g_file_trash(file.get(), nullptr, &raw);
  ErrorPtr error(raw);
  if (!moved) {
    return fail(ErrorCode::ioError,
                std::string("The item could not be moved to the Trash: ") + (error ? error->message : "unknown error"));
  }
  return {};
}

NativeStatus revealInFileManager(const std::filesystem::path& path) {
  // Asked without waiting: a file manager that is slow to answer never holds up the caller's loop.
  auto reveal = std::make_unique<Reveal>(Reveal{Owned<GFile>(g_file_new_for_path(path.c_str()))});
  g_bus_get(G_BUS_TYPE_SESSION, nullptr, connected, reveal.release());
  return {};
}

NativeStatus openWithDefaultApplication(const std::filesystem::path& path) {
  Owned<GFile> file(g_file_new_for_path(path.c_str()));
  if (launchDefault(file.get())) return {};
  return noApplication();
}

}  // namespace kovane::native::glib
