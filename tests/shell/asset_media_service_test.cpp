/*
 * Runs the media service on a real Unix socket and asks it for files as a client would: one line
 * holding an asset URL goes out, and a passed file descriptor or nothing comes back. The request
 * helper blocks, so each case runs it on a thread of its own while the test thread turns the
 * default GLib main context. The scope is filled before the service starts, and the same service
 * answers the cases in turn.
 */
#include <gio/gio.h>
#include <gio/gunixconnection.h>
#include <gio/gunixsocketaddress.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <thread>

#include <gtest/gtest.h>

#include "shell/asset_media_service.h"
#include "shell/asset_scope.h"
#include "shell/uri_text.h"
#include "support/scratch_dir.h"

namespace kovane::shell {
namespace {

using testing::ScratchDir;

// What the web process's source element gets for one request: the file's bytes, or nothing.
std::optional<std::string> request(const std::filesystem::path& socket, const std::string& line) {
  GSocketClient* client = g_socket_client_new();
  GSocketAddress* address = g_unix_socket_address_new(socket.c_str());
  GSocketConnection* connection = g_socket_client_connect(client, G_SOCKET_CONNECTABLE(address), nullptr, nullptr);
  g_object_unref(address);
  g_object_unref(client);
  if (!connection) return std::nullopt;
  GOutputStream* out = g_io_stream_get_output_stream(G_IO_STREAM(connection));
  g_output_stream_write_all(out, line.data(), line.size(), nullptr, nullptr, nullptr);
  // A refusal shows up here as -1. A failed connect gives nullopt too, so it is the served cases
  // that prove the socket works.
  const int fd = g_unix_connection_receive_fd(G_UNIX_CONNECTION(connection), nullptr, nullptr);
  g_object_unref(connection);
  if (fd < 0) return std::nullopt;
  std::string bytes(64, '\0');
  // Reads from offset 0 wherever the descriptor's own position stands. The 64-byte buffer is ample
  // for the 10 bytes of the clip.
  const ssize_t got = ::pread(fd, bytes.data(), bytes.size(), 0);
  // The write has to fail on a read-only descriptor. If it succeeds, the text returned below
  // matches no expected answer and the case fails.
  const bool writable = ::write(fd, "x", 1) == 1;
  ::close(fd);
  if (writable) return "writable descriptor";
  bytes.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
  return bytes;
}

TEST(AssetMediaServiceTest, HandsOverReadOnlyFilesInsideTheScopeOnly) {
  ScratchDir dir;
  const auto root = dir.path();
  std::filesystem::create_directories(root / "library");
  std::filesystem::create_directories(root / "secret");
  std::ofstream(root / "library/clip.mp4") << "clip bytes";
  std::ofstream(root / "secret/key.txt") << "secret";
  // The link's name lies inside the allowed folder and only its target is outside, so a check on
  // the name alone would let it through.
  std::filesystem::create_symlink(root / "secret/key.txt", root / "library/link.mp4");
  AssetScope scope;
  ASSERT_TRUE(scope.allow(root / "library", true));

  AssetMediaService service(scope, root / "media.sock");
  ASSERT_TRUE(service.start());
  const auto url = [](const std::filesystem::path& path) { return asset_url_for("asset://localhost", path); };

  struct Case {
    std::string name;
    std::string line;
    std::optional<std::string> answer;
  };
  const std::vector<Case> cases = {
      {"a library file", url(root / "library/clip.mp4") + "\n", "clip bytes"},
      {"with a version query", url(root / "library/clip.mp4") + "?v=2026\n", "clip bytes"},
      {"outside the scope", url(root / "secret/key.txt") + "\n", std::nullopt},
      {"a link out of the scope", url(root / "library/link.mp4") + "\n", std::nullopt},
      {"climbing with ..", url(root / "library/../secret/key.txt") + "\n", std::nullopt},
      {"another scheme", "file://" + (root / "library/clip.mp4").string() + "\n", std::nullopt},
      {"a missing file", url(root / "library/none.mp4") + "\n", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Connections are accepted by the main context, as under the GTK main loop.
    std::optional<std::string> answer;
    std::atomic<bool> done = false;
    std::thread client([&] {
      answer = request(service.socket_path(), c.line);
      done = true;
      // The test thread may be asleep in a blocking iteration with nothing left to dispatch.
      // Waking it after done is set makes it look at the flag again; without this the loop could
      // hang.
      g_main_context_wakeup(nullptr);
    });
    while (!done) g_main_context_iteration(nullptr, TRUE);
    // The join also ends the client's use of answer and c before they are read or go out of scope.
    client.join();
    EXPECT_EQ(answer, c.answer);
  }
}

}  // namespace
}  // namespace kovane::shell
