// Feeds arbitrary bytes to the shell's reader of the page's messages and of its event-command
// arguments: every message must be read into an id, a command and an arguments object the host
// can read again, or refused with a reason; nothing may crash, hang or trip a sanitizer, however
// deep the text nests. The shell's check of the JSON it hands the page must agree with the JSON
// library's strict reader on every text.
#include <cstdint>
#include <cstdlib>
#include <string>

#include <nlohmann/json.hpp>

#include "shell/bounded_json.h"
#include "shell/ipc_message.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  if (kovane::shell::is_json(text) != nlohmann::json::accept(text)) std::abort();
  auto request = kovane::shell::parse_ipc_request(text);
  if (request) {
    if (request->command.empty() || request->id > (std::uint64_t{1} << 53) - 1) std::abort();
    // The host reads the arguments with the same limit.
    auto args = kovane::shell::parse_bounded_json(request->args_json);
    if (!args || !args->is_object()) std::abort();
    (void)kovane::shell::resolve_script(request->id, true, request->args_json);
  } else if (request.error().reason.empty()) {
    std::abort();
  }
  for (auto* read : {+[](std::string_view t) { return kovane::shell::parse_listen_args(t).has_value(); },
                     +[](std::string_view t) { return kovane::shell::parse_unlisten_args(t).has_value(); }}) {
    (void)read(text);
  }
  return 0;
}
