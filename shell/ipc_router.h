#pragma once

// Decides what becomes of one page request: the access check first, then the bridge's own
// commands (event subscriptions, window dragging), then the host's command handler. Every
// outcome is answered through the request's resolver exactly once.
//
// Threads: any thread; holds no GTK state (the dragging it asks for is the caller's to take to
// the main thread).

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "shell/app.h"
#include "shell/ipc_message.h"

namespace kovane::shell {

struct IpcCaller {
  std::string window_label;
  // The page is the application's own content (served from the application origin).
  bool local = false;
};

class IpcRouter {
 public:
  using AclCheck = std::function<bool(std::string_view command, const IpcCaller& caller)>;
  using DragFn = std::function<void(const std::string& window_label)>;

  IpcRouter(AclCheck acl, InvokeFn invoke, DragFn start_dragging);

  void dispatch(IpcRequest request, const IpcCaller& caller, std::shared_ptr<Resolver> resolver);

 private:
  void dispatch_plugin(const IpcRequest& request, const IpcCaller& caller, Resolver& resolver);

  AclCheck acl_;
  InvokeFn invoke_;
  DragFn start_dragging_;
  std::atomic<std::uint64_t> next_event_id_{1};
};

}  // namespace kovane::shell
