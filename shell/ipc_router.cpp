/*
 * Settles one page request in stages: the access check, then a fork on the command's prefix to the
 * built-in event and drag commands or to the host's handler. Answers go to the resolver as JSON
 * text, so messages pass through json_quote first. With no access check set, every command is
 * refused.
 */
#include "shell/ipc_router.h"

#include <fmt/format.h>

namespace kovane::shell {
namespace {

constexpr std::string_view kPluginPrefix = "plugin:";

}  // namespace

IpcRouter::IpcRouter(AclCheck acl, InvokeFn invoke, DragFn start_dragging)
    : acl_(std::move(acl)), invoke_(std::move(invoke)), start_dragging_(std::move(start_dragging)) {}

void IpcRouter::dispatch(IpcRequest request, const IpcCaller& caller, std::shared_ptr<Resolver> resolver) {
  if (!acl_ || !acl_(request.command, caller)) {
    resolver->reject(json_quote(fmt::format("Command {} not allowed by ACL", request.command)));
    return;
  }
  if (request.command.starts_with(kPluginPrefix)) {
    dispatch_plugin(request, caller, *resolver);
    return;
  }
  // Copied because the invocation takes the request's strings, while the refusal below still has
  // to name the command.
  const std::string command = request.command;
  Invocation invocation{std::move(request.command), std::move(request.args_json), caller.window_label, resolver};
  // The handler may drop what it declines; this reference still answers it.
  if (!invoke_ || !invoke_(std::move(invocation))) {
    resolver->reject(json_quote(fmt::format("Command {} not found", command)));
  }
}

void IpcRouter::dispatch_plugin(const IpcRequest& request, const IpcCaller& caller, Resolver& resolver) {
  const std::string_view key = std::string_view(request.command).substr(kPluginPrefix.size());
  if (key == "event|listen") {
    auto args = parse_listen_args(request.args_json);
    if (!args) return resolver.reject(json_quote(args.error()));
    // fetch_add returns the old value, so the first listener gets 1 and concurrent calls get
    // distinct ids.
    resolver.resolve(std::to_string(next_event_id_.fetch_add(1)));
  } else if (key == "event|unlisten") {
    auto args = parse_unlisten_args(request.args_json);
    if (!args) return resolver.reject(json_quote(args.error()));
    resolver.resolve("null");
  } else if (key == "window|start_dragging") {
    if (start_dragging_) start_dragging_(caller.window_label);
    resolver.resolve("null");
  } else {
    // "fs|read" is reported as fs; without a '|', find gives npos and the whole key is kept.
    const std::string_view area = key.substr(0, key.find('|'));
    resolver.reject(json_quote(fmt::format("plugin {} not found", area)));
  }
}

}  // namespace kovane::shell
