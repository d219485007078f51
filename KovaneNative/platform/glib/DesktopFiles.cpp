#include "platform/glib/DesktopFiles.h"

#include <gio/gio.h>

#include <functional>
#include <memory>

#include "platform/glib/GOwned.h"

namespace kovane::native::glib {
namespace {

// A bus or file manager that does not answer within this time is treated as absent.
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

using RevealDone = std::function<void(NativeStatus)>;

// A reveal on its way: the file, and whom to tell how it went once that is known.
struct Reveal {
  Owned<GFile> file;
  RevealDone done;
};

// Without a file manager the folder opens in its default application; with neither, the caller
// learns that nothing could show the file.
void openFolderInstead(std::unique_ptr<Reveal> reveal) {
  Owned<GFile> folder(g_file_get_parent(reveal->file.get()));
  if (folder && launchDefault(folder.get())) return reveal->done({});
  reveal->done(fail(ErrorCode::ioError, "No file manager could show the file"));
}

// A file manager that took the request but then failed shows nothing: the folder opens instead.
// The caller was told already; this answer only decides whether the folder is needed.
void shown(GObject* bus, GAsyncResult* result, gpointer data) {
  std::unique_ptr<Reveal> reveal(static_cast<Reveal*>(data));
  GError* raw = nullptr;
  VariantPtr reply(g_dbus_connection_call_finish(G_DBUS_CONNECTION(bus), result, &raw));
  ErrorPtr error(raw);
  if (!reply) openFolderInstead(std::move(reveal));
}

// The bus answers at once whether a file manager runs; only then is the reveal handed to it, and
// the caller does not wait for the file manager itself, which may be slow to answer.
void fileManagerKnown(GObject* source, GAsyncResult* result, gpointer data) {
  std::unique_ptr<Reveal> reveal(static_cast<Reveal*>(data));
  auto* bus = G_DBUS_CONNECTION(source);
  GError* raw = nullptr;
  VariantPtr reply(g_dbus_connection_call_finish(bus, result, &raw));
  ErrorPtr error(raw);
  gboolean running = FALSE;
  if (reply) g_variant_get(reply.get(), "(b)", &running);
  if (!running) return openFolderInstead(std::move(reveal));
  CharsPtr uri(g_file_get_uri(reveal->file.get()));
  const gchar* uris[] = {uri.get(), nullptr};
  // The caller keeps a no-op from here on; a late failure still opens the folder.
  auto pending = std::make_unique<Reveal>(Reveal{std::move(reveal->file), [](NativeStatus) {}});
  g_dbus_connection_call(bus, "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
                         "org.freedesktop.FileManager1", "ShowItems", g_variant_new("(^ass)", uris, ""), nullptr,
                         G_DBUS_CALL_FLAGS_NO_AUTO_START, kShowItemsTimeoutMs, nullptr, shown, pending.release());
  reveal->done({});
}

void connected(GObject*, GAsyncResult* result, gpointer data) {
  std::unique_ptr<Reveal> reveal(static_cast<Reveal*>(data));
  GError* raw = nullptr;
  Owned<GDBusConnection> bus(g_bus_get_finish(result, &raw));
  ErrorPtr error(raw);
  if (!bus) return openFolderInstead(std::move(reveal));
  g_dbus_connection_call(bus.get(), "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                         "NameHasOwner", g_variant_new("(s)", "org.freedesktop.FileManager1"), G_VARIANT_TYPE("(b)"),
                         G_DBUS_CALL_FLAGS_NONE, kShowItemsTimeoutMs, nullptr, fileManagerKnown, reveal.release());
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

void revealInFileManager(const std::filesystem::path& path, std::function<void(NativeStatus)> done) {
  auto reveal = std::make_unique<Reveal>(Reveal{Owned<GFile>(g_file_new_for_path(path.c_str())), std::move(done)});
  g_bus_get(G_BUS_TYPE_SESSION, nullptr, connected, reveal.release());
}

NativeStatus openWithDefaultApplication(const std::filesystem::path& path) {
  Owned<GFile> file(g_file_new_for_path(path.c_str()));
  if (launchDefault(file.get())) return {};
  return noApplication();
}

}  // namespace kovane::native::glib
