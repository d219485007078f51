/*
 * Passes open file descriptors to a client over a Unix socket and sets the environment variables
 * that lead a media player to that socket. After start has bound the socket, each connection runs
 * through on_incoming: read one line, let the scope turn it into a file, open and check that file,
 * send its descriptor. Refusals and failures go to the log only, and the client learns of them by
 * getting no descriptor.
 */
#include "shell/asset_media_service.h"

#include <fcntl.h>
#include <gio/gio.h>
#include <gio/gunixconnection.h>
#include <gio/gunixsocketaddress.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <system_error>

#include "config/builtin_config.h"
#include "shell/asset_scope.h"
#include "shell/gobject_ptr.h"
#include "shell/gstreamer/names.h"
#include "shell/shell_log.h"
#include "shell/unique_fd.h"

namespace kovane::shell {
namespace {

constexpr const char* kTarget = "kovane_shell::asset_media";
// An asset URL is a percent-encoded absolute path: far below this.
constexpr gsize kMaxRequest = 16384;
constexpr guint kTimeoutSeconds = 5;

// Returns the text before the newline. End of stream, an error or a timeout before the newline
// gives an empty string, as do 16384 bytes without one, so a partial URL is not mistaken for a
// request.
std::string read_request(GSocketConnection* connection) {
  GInputStream* in = g_io_stream_get_input_stream(G_IO_STREAM(connection));
  std::string request;
  char byte = 0;
  while (request.size() < kMaxRequest) {
    const gssize got = g_input_stream_read(in, &byte, 1, nullptr, nullptr);
    if (got != 1) return {};
    if (byte == '\n') return request;
    request.push_back(byte);
  }
  return {};
}

gboolean on_incoming(GThreadedSocketService*, GSocketConnection* connection, GObject*, gpointer data) {
  const auto* scope = static_cast<const AssetScope*>(data);
  // Applies to each blocking operation on the socket, so a client that connects and stays silent
  // does not occupy one of the four workers indefinitely.
  g_socket_set_timeout(g_socket_connection_get_socket(connection), kTimeoutSeconds);
  const std::string uri = read_request(connection);
  if (uri.empty()) return TRUE;
  auto file = scope->resolve(uri, config::kAssetOrigin);
  if (!file) {
    shell_log(spdlog::level::debug, kTarget, "media request refused ({}): {}", file.error().status,
              file.error().reason);
    return TRUE;
  }
  // The scope resolved every link; a link put in its place since then is not followed, and a pipe
  // put there is neither waited on nor handed over.
  UniqueFd fd(::open(file->c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY));
  struct stat facts {};
  // The check uses the open descriptor, not the name, so it describes the very file that is sent
  // even if the name has changed since.
  if (!fd || ::fstat(fd.get(), &facts) != 0 || !S_ISREG(facts.st_mode)) {
    shell_log(spdlog::level::warn, kTarget, "media file {} could not be opened: {}", file->string(),
              fd ? std::string("not a regular file") : std::generic_category().message(errno));
    return TRUE;
  }
  GError* raw = nullptr;
  // The receiver gets its own descriptor for the same open file, so closing ours afterwards does
  // not affect it. GIO also writes one byte to the stream along with the descriptor.
  if (!g_unix_connection_send_fd(G_UNIX_CONNECTION(connection), fd.get(), nullptr, &raw)) {
    GErrorPtr error(raw);
    shell_log(spdlog::level::debug, kTarget, "media file could not be handed over: {}", error->message);
  }
  return TRUE;
}

// With the variable at "/a:/b", adding "/p" gives "/p:/a:/b"; unset or empty, it becomes just
// "/p", with no trailing separator.
void prepend(const char* variable, const std::string& entry, char separator = ':') {
  const char* current = std::getenv(variable);
  const std::string value = current && *current ? entry + separator + current : entry;
  ::setenv(variable, value.c_str(), 1);
}

}  // namespace

struct AssetMediaService::Impl {
  GObjectPtr<GSocketService> service;
};

AssetMediaService::AssetMediaService(const AssetScope& scope, std::filesystem::path socket_path)
    : scope_(scope), socket_path_(std::move(socket_path)), impl_(std::make_unique<Impl>()) {}

AssetMediaService::~AssetMediaService() {
  // The service is stored only at the end of a successful start, so an object that did not start
  // leaves the path alone. Closing the socket does not remove its name from the file system, hence
  // the explicit removal.
  if (impl_->service) {
    g_socket_service_stop(impl_->service.get());
    g_socket_listener_close(G_SOCKET_LISTENER(impl_->service.get()));
    std::error_code ignored;
    std::filesystem::remove(socket_path_, ignored);
  }
}

std::expected<void, std::string> AssetMediaService::start() {
  std::error_code ec;
  // Binding fails when the name already exists, so a socket left by an earlier run has to go
  // first. An error here is ignored because the bind below would report the obstacle.
  std::filesystem::remove(socket_path_, ec);
  // A few workers: a player opens its file once per source, seldom more than two at a time.
  auto service = GObjectPtr<GSocketService>::adopt(g_threaded_socket_service_new(4));
  auto address = GObjectPtr<GSocketAddress>::adopt(g_unix_socket_address_new(socket_path_.c_str()));
  GError* raw = nullptr;
  if (!g_socket_listener_add_address(G_SOCKET_LISTENER(service.get()), address.get(), G_SOCKET_TYPE_STREAM,
                                     G_SOCKET_PROTOCOL_DEFAULT, nullptr, nullptr, &raw)) {
    GErrorPtr error(raw);
    return std::unexpected(std::string("the media socket could not be opened: ") + error->message);
  }
  std::filesystem::permissions(socket_path_, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write,
                               ec);
  // "run" is emitted on a worker thread, which keeps the blocking reads off the main loop. The
  // scope travels as a plain pointer, so it must outlive the service and its workers.
  g_signal_connect(service.get(), "run", G_CALLBACK(on_incoming), const_cast<AssetScope*>(&scope_));
  g_socket_service_start(service.get());
  impl_->service = std::move(service);
  return {};
}

void expose_asset_media(const std::filesystem::path& plugin_dir, const std::filesystem::path& socket_path) {
  prepend("WEBKIT_GST_ALLOWED_URI_PROTOCOLS", "asset");
  // GStreamer reads the versioned variable when it is set and the plain one otherwise.
  prepend(std::getenv("GST_PLUGIN_PATH_1_0") ? "GST_PLUGIN_PATH_1_0" : "GST_PLUGIN_PATH", plugin_dir.string());
  // GStreamer separates tracers with semicolons, as a tracer's parameters may contain commas.
  prepend("GST_TRACERS", gstreamer::kSoundClockTracer, ';');
  ::setenv("KOVANE_ASSET_MEDIA_SOCKET", socket_path.c_str(), 1);
}

std::filesystem::path asset_media_plugin_dir() {
  std::error_code ec;
  const auto program = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return {};
  // Beside the program in its build folder; under lib/ of the prefix where it is installed.
  const auto beside = program.parent_path() / "gstreamer-1.0";
  if (std::filesystem::is_directory(beside, ec)) return beside;
  // For /usr/bin/program this gives /usr/lib/kovane-capture/gstreamer-1.0. The folder is returned
  // without checking that it exists.
  return program.parent_path().parent_path() / "lib" / "kovane-capture" / "gstreamer-1.0";
}

}  // namespace kovane::shell
