#include "platform/glib/DesktopFiles.h"

#include <gio/gio.h>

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

bool showItems(GFile* file) {
  GError* raw = nullptr;
  Owned<GDBusConnection> bus(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &raw));
  ErrorPtr busError(raw);
  if (!bus) return false;
  CharsPtr uri(g_file_get_uri(file));
  const gchar* uris[] = {uri.get(), nullptr};
  raw = nullptr;
  VariantPtr reply(g_dbus_connection_call_sync(bus.get(), "org.freedesktop.FileManager1",
                                               "/org/freedesktop/FileManager1", "org.freedesktop.FileManager1",
                                               "ShowItems", g_variant_new("(^ass)", uris, ""), nullptr,
                                               G_DBUS_CALL_FLAGS_NO_AUTO_START, kShowItemsTimeoutMs, nullptr, &raw));
  ErrorPtr callError(raw);
  return reply != nullptr;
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
  Owned<GFile> file(g_file_new_for_path(path.c_str()));
  if (showItems(file.get())) return {};
  Owned<GFile> folder(g_file_get_parent(file.get()));
  if (folder && launchDefault(folder.get())) return {};
  return noApplication();
}

NativeStatus openWithDefaultApplication(const std::filesystem::path& path) {
  Owned<GFile> file(g_file_new_for_path(path.c_str()));
  if (launchDefault(file.get())) return {};
  return noApplication();
}

}  // namespace kovane::native::glib
