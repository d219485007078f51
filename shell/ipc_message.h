#pragma once

// The texts of the page <-> shell channel: a request the page posts ({id, cmd, args}), the
// scripts that answer it or deliver an event, and the arguments of the bridge's own event
// commands.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace kovane::shell {

struct IpcRequest {
  std::uint64_t id = 0;
  std::string command;
  std::string args_json;  // always a JSON object
};

struct IpcRequestError {
  std::optional<std::uint64_t> id;  // set when the request can still be answered
  std::string reason;
};

std::expected<IpcRequest, IpcRequestError> parse_ipc_request(std::string_view json_text);

// JSON text of a string.
std::string json_quote(std::string_view text);
bool is_json(std::string_view text);

// Event names: letters, digits, "-", "/", ":" and "_", not empty.
bool valid_event_name(std::string_view name);

// A single-quoted script string holding `text` exactly.
std::string js_string_literal(std::string_view text);
// window.__KOVANE_BRIDGE__.__resolve(id, ok, value); `value_json` must be valid JSON.
std::string resolve_script(std::uint64_t id, bool ok, std::string_view value_json);
// window.__KOVANE_BRIDGE__.__emit(event, payload); `payload_json` must be valid JSON.
std::string emit_script(std::string_view event, std::string_view payload_json);

struct ListenArgs {
  std::string event;
  std::uint64_t handler = 0;
};
struct UnlistenArgs {
  std::string event;
  std::uint64_t event_id = 0;
};

// Failures read "invalid args `{key}` for command `{command}`: {reason}".
std::expected<ListenArgs, std::string> parse_listen_args(std::string_view args_json);
std::expected<UnlistenArgs, std::string> parse_unlisten_args(std::string_view args_json);

}  // namespace kovane::shell
