/*
 * Lets one process per directory own the application. claim_instance tries a file lock: the winner
 * listens on a Unix socket beside it, and a later launch sends its working directory and arguments
 * there and waits for the acknowledgement. The lock alone decides ownership, so the socket file is
 * replaced only under it. The server answers one connection at a time on its own thread, where the
 * handler runs too. Both message and reply end at end of stream.
 */
#include "shell/single_instance.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

#include <fmt/format.h>

#include "shell/app_dirs.h"
#include "shell/shell_log.h"

namespace kovane::shell {
namespace {

constexpr std::string_view kTarget = "kovane_shell::single_instance";
// The explicit length keeps the closing NUL in the view: 16 characters and the NUL make 17.
constexpr std::string_view kMagic = std::string_view("kovane-capture/1\0", 17);
constexpr std::string_view kAck = "ok";
constexpr std::size_t kMaxMessage = 1 << 20;
constexpr int kIoTimeoutSeconds = 5;
// How long a new launch keeps trying while the running one is still starting to listen.
constexpr int kConnectAttempts = 50;
constexpr auto kConnectPause = std::chrono::milliseconds(100);

std::string errno_text(std::string_view what) {
  return fmt::format("{}: {}", what, std::strerror(errno));
}

std::expected<sockaddr_un, std::string> socket_address(const std::filesystem::path& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string& text = path.native();
  // The terminating NUL has to fit too: with Linux's 108-byte sun_path, 107 bytes is the longest
  // path accepted.
  if (text.size() >= sizeof(address.sun_path)) {
    return std::unexpected(fmt::format("socket path {} is too long", text));
  }
  std::memcpy(address.sun_path, text.c_str(), text.size() + 1);
  return address;
}

void set_timeouts(int fd) {
  timeval timeout{kIoTimeoutSeconds, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
  ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
}

bool write_all(int fd, std::string_view data) {
  while (!data.empty()) {
    // MSG_NOSIGNAL makes a write to a closed peer fail with EPIPE instead of raising SIGPIPE.
    const ssize_t n = ::send(fd, data.data(), data.size(), MSG_NOSIGNAL);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

// Reads until the peer closes its side; false on error, time-out or an oversized message.
bool read_all(int fd, std::string& out, std::size_t limit) {
  char buffer[4096];
  while (true) {
    const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
    if (n == 0) return true;
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    out.append(buffer, static_cast<std::size_t>(n));
    if (out.size() > limit) return false;
  }
}

// Sets apart the failures worth another attempt, a socket file that is missing or has no listener,
// from the plain string that ends the attempts at once.
struct ConnectRefused {
  std::string reason;
};

std::expected<UniqueFd, std::variant<ConnectRefused, std::string>> connect_to(const std::filesystem::path& path) {
  auto address = socket_address(path);
  if (!address) return std::unexpected(address.error());
  UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!fd) return std::unexpected(errno_text("cannot create a socket"));
  if (::connect(fd.get(), reinterpret_cast<const sockaddr*>(&*address), sizeof *address) != 0) {
    std::string reason = errno_text("cannot connect to the running instance");
    if (errno == ENOENT || errno == ECONNREFUSED) return std::unexpected(ConnectRefused{std::move(reason)});
    return std::unexpected(std::move(reason));
  }
  return fd;
}

}  // namespace

// Every field ends in a NUL, the last included. With cwd /a and the single argument x, the 17
// bytes of kMagic are followed by /a, NUL, x, NUL: 22 bytes in all.
std::string encode_handover(const Handover& handover) {
  std::string out(kMagic);
  out += handover.cwd;
  out.push_back('\0');
  for (const auto& arg : handover.argv) {
    out += arg;
    out.push_back('\0');
  }
  return out;
}

std::optional<Handover> decode_handover(std::string_view text) {
  if (!text.starts_with(kMagic)) return std::nullopt;
  text.remove_prefix(kMagic.size());
  // The final NUL also keeps the loop below finite. Without it find would return npos for the last
  // field, end + 1 would wrap to 0 and nothing would be removed.
  if (text.empty() || text.back() != '\0') return std::nullopt;
  Handover handover;
  bool first = true;
  while (!text.empty()) {
    const std::size_t end = text.find('\0');
    std::string field(text.substr(0, end));
    text.remove_prefix(end + 1);
    if (first) {
      handover.cwd = std::move(field);
      first = false;
    } else {
      handover.argv.push_back(std::move(field));
    }
  }
  return handover;
}

SingleInstanceServer::SingleInstanceServer(std::filesystem::path socket_path, UniqueFd lock, UniqueFd listener,
                                           UniqueFd wake, Handler handler)
    : socket_path_(std::move(socket_path)),
      lock_(std::move(lock)),
      listener_(std::move(listener)),
      wake_(std::move(wake)),
      handler_(std::move(handler)) {}

std::expected<std::unique_ptr<SingleInstanceServer>, std::string> SingleInstanceServer::listen(
    std::filesystem::path socket_path, UniqueFd lock, Handler handler) {
  auto address = socket_address(socket_path);
  if (!address) return std::unexpected(address.error());
  // Whoever holds the lock owns the socket name; a file left by a crashed run is stale.
  if (::unlink(socket_path.c_str()) != 0 && errno != ENOENT)
    return std::unexpected(errno_text("cannot remove stale socket"));
  UniqueFd listener(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!listener) return std::unexpected(errno_text("cannot create a socket"));
  if (::bind(listener.get(), reinterpret_cast<const sockaddr*>(&*address), sizeof *address) != 0) {
    return std::unexpected(errno_text("cannot bind the instance socket"));
  }
  // Set between bind and listen: no connection can succeed before listen, so the mode is in place
  // by then.
  if (::chmod(socket_path.c_str(), 0600) != 0) return std::unexpected(errno_text("cannot protect the instance socket"));
  if (::listen(listener.get(), 8) != 0) return std::unexpected(errno_text("cannot listen on the instance socket"));
  UniqueFd wake(::eventfd(0, EFD_CLOEXEC));
  if (!wake) return std::unexpected(errno_text("cannot create an event descriptor"));

  std::unique_ptr<SingleInstanceServer> server(new SingleInstanceServer(
      std::move(socket_path), std::move(lock), std::move(listener), std::move(wake), std::move(handler)));
  // Started only once the object is complete, since serve uses its descriptors at once. The raw
  // pointer stays valid because the destructor joins the thread.
  server->thread_ = std::thread([raw = server.get()] { raw->serve(); });
  return server;
}

SingleInstanceServer::~SingleInstanceServer() {
  // An eventfd takes writes of eight bytes. serve never reads the counter back, so the descriptor
  // stays readable and a wake-up sent while a connection is being answered is not lost.
  const std::uint64_t one = 1;
  if (::write(wake_.get(), &one, sizeof one) < 0) {
    // The thread would then stay in poll; nothing better can be done here.
  }
  // The thread uses the members, so it has to end before they are destroyed. The socket file goes
  // while lock_ is still held, so it cannot be a later owner's.
  if (thread_.joinable()) thread_.join();
  ::unlink(socket_path_.c_str());
}

void SingleInstanceServer::serve() {
  while (true) {
    pollfd fds[2] = {{listener_.get(), POLLIN, 0}, {wake_.get(), POLLIN, 0}};
    if (::poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      shell_log(spdlog::level::err, kTarget, "instance socket stopped: {}", std::strerror(errno));
      return;
    }
    // Stopping takes precedence over a waiting connection when both are ready.
    if (fds[1].revents) return;
    if (!(fds[0].revents & POLLIN)) continue;
    UniqueFd connection(::accept4(listener_.get(), nullptr, nullptr, SOCK_CLOEXEC));
    if (connection) answer(connection.get());
  }
}

void SingleInstanceServer::answer(int connection) {
  ucred peer{};
  socklen_t length = sizeof peer;
  if (::getsockopt(connection, SOL_SOCKET, SO_PEERCRED, &peer, &length) != 0 || length != sizeof peer) {
    shell_log(spdlog::level::warn, kTarget, "hand-over refused: the peer's credentials are unknown");
    return;
  }
  if (peer.uid != ::geteuid()) {
    shell_log(spdlog::level::warn, kTarget, "hand-over refused from user {} (pid {})", peer.uid, peer.pid);
    return;
  }
  set_timeouts(connection);
  std::string message;
  if (!read_all(connection, message, kMaxMessage)) {
    shell_log(spdlog::level::warn, kTarget, "hand-over from pid {} could not be read", peer.pid);
    return;
  }
  auto handover = decode_handover(message);
  if (!handover) {
    shell_log(spdlog::level::warn, kTarget, "hand-over from pid {} is malformed", peer.pid);
    return;
  }
  // The acknowledgement means the message was decoded, not that the handler has finished. The
  // handler has to be brief: the connection stays open until it returns, while the peer reads to
  // end of stream with a five-second time-out and reports failure if that runs out.
  write_all(connection, kAck);
  handler_(std::move(*handover));
}

std::expected<void, std::string> hand_over(const std::filesystem::path& socket_path, const Handover& self) {
  std::expected<UniqueFd, std::variant<ConnectRefused, std::string>> connection =
      std::unexpected(ConnectRefused{"no attempt"});
  for (int attempt = 0; attempt < kConnectAttempts; ++attempt) {
    connection = connect_to(socket_path);
    if (connection || !std::holds_alternative<ConnectRefused>(connection.error())) break;
    std::this_thread::sleep_for(kConnectPause);
  }
  if (!connection) {
    return std::unexpected(std::visit(
        [](const auto& error) -> std::string {
          if constexpr (std::is_same_v<std::decay_t<decltype(error)>, ConnectRefused>) {
            return error.reason;
          } else {
            return error;
          }
        },
        connection.error()));
  }
  const int fd = connection->get();
  set_timeouts(fd);
  // The shutdown marks the end of the message, as the server's read_all runs to end of stream; the
  // reading side stays open for the reply.
  if (!write_all(fd, encode_handover(self)) || ::shutdown(fd, SHUT_WR) != 0) {
    return std::unexpected(errno_text("cannot send the hand-over"));
  }
  std::string reply;
  // A server that refuses closes without writing, so an empty reply counts as failure, like a
  // wrong one or a time-out.
  if (!read_all(fd, reply, 16) || reply != kAck) {
    return std::unexpected(std::string("the running instance did not accept the hand-over"));
  }
  return {};
}

std::expected<InstanceClaim, std::string> claim_instance(const std::filesystem::path& dir, const Handover& self,
                                                         SingleInstanceServer::Handler handler) {
  if (auto made = ensure_private_dir(dir); !made) return std::unexpected(made.error());
  const auto lock_path = dir / "instance.lock";
  // O_CLOEXEC matters for the lock: a flock belongs to the open file description, so a child
  // program inheriting it could keep the lock after this process had gone.
  UniqueFd lock(::open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
  if (!lock) return std::unexpected(errno_text("cannot open " + lock_path.string()));
  const auto socket_path = dir / "instance.sock";
  // The kernel drops the lock when the process ends, even by a crash, so a leftover lock file
  // blocks nobody. LOCK_NB turns a held lock into EWOULDBLOCK, which leads to the hand-over
  // instead of a wait.
  if (::flock(lock.get(), LOCK_EX | LOCK_NB) == 0) {
    auto server = SingleInstanceServer::listen(socket_path, std::move(lock), std::move(handler));
    if (!server) return std::unexpected(server.error());
    return InstanceClaim(std::move(*server));
  }
  if (errno != EWOULDBLOCK) return std::unexpected(errno_text("cannot lock " + lock_path.string()));
  if (auto sent = hand_over(socket_path, self); !sent) return std::unexpected(sent.error());
  return InstanceClaim(HandedOver{});
}

}  // namespace kovane::shell
