/*
 * Turns the page's messages into checked requests, and answers and events into scripts for the
 * page to run. parse_ipc_request reads the envelope and keeps the arguments as JSON text, which
 * parse_listen_args and parse_unlisten_args parse again for their own commands. Failures come back
 * as values with a text for the page, and a request error carries the id once it is known.
 * Outgoing JSON passes through one escaping routine and is parsed in the page. Nothing is kept
 * between calls.
 */
#include "shell/ipc_message.h"

#include <cctype>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "shell/bounded_json.h"
#include "shell/json_syntax.h"

namespace kovane::shell {
namespace {

using nlohmann::json;

// Ids and handles are JavaScript numbers: whole and within the exactly representable range.
constexpr std::uint64_t kMaxSafeInteger = (std::uint64_t{1} << 53) - 1;

// The parser stores numbers in three kinds, and each gets its own range check: 7 and 7.0 both give
// 7, while -1, 2.5 and 2^53 give nothing. Unsigned is tested first because is_number_integer is
// true for it as well.
std::optional<std::uint64_t> safe_integer(const json& value) {
  if (value.is_number_unsigned()) {
    const auto n = value.get<std::uint64_t>();
    if (n <= kMaxSafeInteger) return n;
  } else if (value.is_number_integer()) {
    const auto n = value.get<std::int64_t>();
    if (n >= 0 && static_cast<std::uint64_t>(n) <= kMaxSafeInteger) return static_cast<std::uint64_t>(n);
  } else if (value.is_number_float()) {
    const double n = value.get<double>();
    // The range is checked before the cast, since converting a double that doesn't fit the integer
    // type is undefined. The round trip then refuses fractions: 2.5 becomes 2, which isn't 2.5.
    if (n >= 0 && n <= static_cast<double>(kMaxSafeInteger) &&
        n == static_cast<double>(static_cast<std::uint64_t>(n))) {
      return static_cast<std::uint64_t>(n);
    }
  }
  return std::nullopt;
}

std::string invalid_args(std::string_view key, std::string_view command, std::string_view reason) {
  return fmt::format("invalid args `{}` for command `{}`: {}", key, command, reason);
}

std::expected<json, std::string> args_object(std::string_view args_json, std::string_view command) {
  auto args = parse_bounded_json(args_json);
  // Nesting keeps its own reason; any other parse failure is reported like a value that isn't an
  // object.
  if (!args && args.error().too_deep) return std::unexpected(invalid_args("args", command, args.error().reason));
  if (!args || !args->is_object()) return std::unexpected(invalid_args("args", command, "expected an object"));
  return std::move(*args);
}

// The top-level members of a message whose arguments nest too deep, every array and object among
// them left out, so the request can still be named and answered.
json shallow_message(std::string_view json_text) {
  // The outer object opens at depth 0 and is kept. Anything that opens inside it has a depth of 1
  // or more and is dropped, so {"id":1,"cmd":"x","args":{...}} still yields its id and cmd.
  const json::parser_callback_t top_level_only = [](int depth, json::parse_event_t event, json&) {
    const bool opens = event == json::parse_event_t::object_start || event == json::parse_event_t::array_start;
    return !(opens && depth > 0);
  };
  // The last argument turns exceptions off: bad text gives a discarded value, which
  // parse_ipc_request tests for.
  return json::parse(json_text, top_level_only, false);
}

std::expected<std::string, std::string> event_argument(const json& args, std::string_view command) {
  const auto found = args.find("event");
  if (found == args.end()) {
    return std::unexpected(
        invalid_args("event", command, fmt::format("command {} missing required key event", command)));
  }
  if (!found->is_string() || !valid_event_name(found->get_ref<const std::string&>())) {
    return std::unexpected(
        invalid_args("event", command, "Event name must include only alphanumeric characters, `-`, `/`, `:` and `_`"));
  }
  return found->get<std::string>();
}

std::expected<std::uint64_t, std::string> id_argument(const json& args, std::string_view key,
                                                      std::string_view command) {
  const auto found = args.find(key);
  if (found == args.end()) {
    return std::unexpected(invalid_args(key, command, fmt::format("command {} missing required key {}", command, key)));
  }
  auto id = safe_integer(*found);
  if (!id) return std::unexpected(invalid_args(key, command, "expected a non-negative integer"));
  return *id;
}

}  // namespace

// Checks go from the envelope inwards: object, id, command, arguments. Errors before the id is
// read carry none; those after it do, so the page's call can be answered.
std::expected<IpcRequest, IpcRequestError> parse_ipc_request(std::string_view json_text) {
  // The message object holds the arguments, which may nest as deep as any reader allows.
  auto parsed = parse_bounded_json(json_text, kMaxJsonNesting + 1);
  std::optional<std::string> too_deep;
  json message;
  if (parsed) {
    message = std::move(*parsed);
  } else if (parsed.error().too_deep) {
    too_deep = parsed.error().reason;
    message = shallow_message(json_text);
  }
  // Text that failed for a reason other than depth leaves message null, which is refused here as
  // well.
  if (message.is_discarded() || !message.is_object()) {
    return std::unexpected(IpcRequestError{std::nullopt, "message is not a JSON object"});
  }
  const auto id_field = message.find("id");
  std::optional<std::uint64_t> id = id_field == message.end() ? std::nullopt : safe_integer(*id_field);
  if (!id) return std::unexpected(IpcRequestError{std::nullopt, "message has no usable id"});

  const auto cmd = message.find("cmd");
  if (cmd == message.end() || !cmd->is_string() || cmd->get_ref<const std::string&>().empty()) {
    return std::unexpected(IpcRequestError{id, "invalid message: `cmd` must be a non-empty string"});
  }
  IpcRequest request;
  request.id = *id;
  request.command = cmd->get<std::string>();
  // Reported only now, because the error needs the id and the command name taken from the shallow
  // copy.
  if (too_deep) return std::unexpected(IpcRequestError{id, invalid_args("args", request.command, *too_deep)});
  const auto args = message.find("args");
  if (args == message.end() || args->is_null()) {
    // Missing and null arguments become an empty object, so args_json holds an object in every
    // request returned.
    request.args_json = "{}";
  } else if (!args->is_object()) {
    return std::unexpected(IpcRequestError{id, invalid_args("args", request.command, "expected an object")});
  } else {
    // Written compactly. Invalid UTF-8 is replaced, where the default handler would throw.
    request.args_json = args->dump(-1, ' ', false, json::error_handler_t::replace);
  }
  return request;
}

// The result includes its double quotes, so emit_script can place it in a call as it is.
std::string json_quote(std::string_view text) {
  return json(std::string(text)).dump(-1, ' ', false, json::error_handler_t::replace);
}

bool is_json(std::string_view text) {
  return is_json_text(text);
}

bool valid_event_name(std::string_view name) {
  if (name.empty()) return false;
  // The bytes are taken as unsigned because isalnum is undefined for negative values other than
  // EOF.
  for (unsigned char c : name) {
    if (!std::isalnum(c) && c != '-' && c != '/' && c != ':' && c != '_') return false;
  }
  return true;
}

namespace {

// Appends `text` as a single-quoted script string.
void append_js_string_literal(std::string& out, std::string_view text) {
  // Room for the two quotes and about one extra byte in 64. More escapes than that only cost
  // another allocation.
  out.reserve(out.size() + text.size() + text.size() / 64 + 2);
  out += '\'';
  // The start of the stretch not copied yet. Unchanged bytes are appended in whole runs when an
  // escape interrupts them, and once more at the end.
  std::size_t plain = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    // Most bytes need nothing: one test lets them pass.
    if (c >= 0x20 && c != '\'' && c != '\\' && c != 0xE2) continue;
    // E2 80 A8 and E2 80 A9 are U+2028 and U+2029 in UTF-8, which older JavaScript treats as line
    // ends inside a string. Other characters that begin with E2 pass unchanged, and the length
    // test keeps a cut-off sequence from being read past the end.
    const bool line_break =
        c == 0xE2 && i + 2 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0x80 &&
        (static_cast<unsigned char>(text[i + 2]) == 0xA8 || static_cast<unsigned char>(text[i + 2]) == 0xA9);
    if (c == 0xE2 && !line_break) continue;
    out.append(text.substr(plain, i - plain));
    if (c == '\'' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (line_break) {
      out += static_cast<unsigned char>(text[i + 2]) == 0xA8 ? "\\u2028" : "\\u2029";
      // Steps over the other two bytes of the character, so the next run starts after it.
      i += 2;
    } else {
      // A raw line feed would end the literal; it is written as \x0a.
      out += fmt::format("\\x{:02x}", c);
    }
    plain = i + 1;
  }
  out.append(text.substr(plain));
  out += '\'';
}

// `head`, then the JSON text as a script string handed to JSON.parse, then "));": written once
// into one buffer, as an answer can be megabytes long.
std::string parse_call_script(std::string head, std::string_view value_json) {
  append_js_string_literal(head, value_json);
  head += "));";
  return head;
}

}  // namespace

std::string js_string_literal(std::string_view text) {
  std::string out;
  append_js_string_literal(out, text);
  return out;
}

// value_json has to be valid JSON already, or JSON.parse throws in the page. Id 7, true and [1]
// give __resolve(7,true,JSON.parse('[1]')); behind a test that skips the call where the bridge
// doesn't exist.
std::string resolve_script(std::uint64_t id, bool ok, std::string_view value_json) {
  return parse_call_script(fmt::format("window.__KOVANE_BRIDGE__&&window.__KOVANE_BRIDGE__.__resolve({},{},JSON.parse(",
                                       id, ok ? "true" : "false"),
                           value_json);
}

// The name goes in as a quoted string, so its characters can't break out of the argument.
std::string emit_script(std::string_view event, std::string_view payload_json) {
  return parse_call_script(
      fmt::format("window.__KOVANE_BRIDGE__&&window.__KOVANE_BRIDGE__.__emit({},JSON.parse(", json_quote(event)),
      payload_json);
}

// Stops at the first problem, in the order object, event, handler, so one error text is returned
// even if several arguments are wrong.
std::expected<ListenArgs, std::string> parse_listen_args(std::string_view args_json) {
  constexpr std::string_view kCommand = "listen";
  auto args = args_object(args_json, kCommand);
  if (!args) return std::unexpected(args.error());
  auto event = event_argument(*args, kCommand);
  if (!event) return std::unexpected(event.error());
  auto handler = id_argument(*args, "handler", kCommand);
  if (!handler) return std::unexpected(handler.error());
  return ListenArgs{std::move(*event), *handler};
}

std::expected<UnlistenArgs, std::string> parse_unlisten_args(std::string_view args_json) {
  constexpr std::string_view kCommand = "unlisten";
  auto args = args_object(args_json, kCommand);
  if (!args) return std::unexpected(args.error());
  auto event = event_argument(*args, kCommand);
  if (!event) return std::unexpected(event.error());
  // The id is looked up as eventId here, where listen takes handler; both go through the same
  // integer check.
  auto event_id = id_argument(*args, "eventId", kCommand);
  if (!event_id) return std::unexpected(event_id.error());
  return UnlistenArgs{std::move(*event), *event_id};
}

}  // namespace kovane::shell
