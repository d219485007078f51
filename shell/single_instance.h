#pragma once

// One running instance per user: the first launch holds a lock and listens on a Unix socket in a
// private folder; a later launch hands its arguments and working folder to it and ends. Only
// connections from the same user are accepted (SO_PEERCRED).
//
// Threads: the server accepts on its own thread and calls the handler there; the caller moves
// the work to wherever it belongs.

#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <variant>
#include <vector>

#include "shell/unique_fd.h"

namespace kovane::shell {

struct Handover {
  std::vector<std::string> argv;
  std::string cwd;
  bool operator==(const Handover&) const = default;
};

std::string encode_handover(const Handover& handover);
std::optional<Handover> decode_handover(std::string_view text);

class SingleInstanceServer {
 public:
  using Handler = std::function<void(Handover handover)>;

  // Listens on `socket_path` (0600); `lock` stays held for the server's life.
  static std::expected<std::unique_ptr<SingleInstanceServer>, std::string> listen(std::filesystem::path socket_path,
                                                                                  UniqueFd lock, Handler handler);
  ~SingleInstanceServer();

  const std::filesystem::path& socket_path() const { return socket_path_; }

 private:
  SingleInstanceServer(std::filesystem::path socket_path, UniqueFd lock, UniqueFd listener, UniqueFd wake,
                       Handler handler);
  void serve();
  void answer(int connection);

  std::filesystem::path socket_path_;
  UniqueFd lock_;
  UniqueFd listener_;
  UniqueFd wake_;  // eventfd that ends serve()
  Handler handler_;
  std::thread thread_;
};

struct HandedOver {};
using InstanceClaim = std::variant<std::unique_ptr<SingleInstanceServer>, HandedOver>;

// Becomes the running instance in `dir` (a private folder, created if missing), or hands
// `self` to the instance that already runs there.
std::expected<InstanceClaim, std::string> claim_instance(const std::filesystem::path& dir, const Handover& self,
                                                         SingleInstanceServer::Handler handler);

// The client half on its own: sends `self` to the socket and waits for the acknowledgement.
std::expected<void, std::string> hand_over(const std::filesystem::path& socket_path, const Handover& self);

}  // namespace kovane::shell
