/*
 * Turns the outcome of one page command into a script and hands it to deliver_. resolve, reject
 * and the destructor compete for the atomic answered_ flag, and whichever sets it first supplies
 * the answer.
 */
#include "shell/page_resolver.h"

#include <fmt/format.h>

#include "shell/ipc_message.h"
#include "shell/shell_log.h"
#include "shell/startup_trace.h"

namespace kovane::shell {
namespace {

constexpr std::string_view kTarget = "kovane_shell::ipc";

}  // namespace

PageResolver::PageResolver(std::uint64_t id, std::string command, DeliverFn deliver)
    : id_(id), command_(std::move(command)), deliver_(std::move(deliver)) {}

PageResolver::~PageResolver() {
  // exchange sets the flag and reports its old value in one step, so two threads answering
  // together cannot both find it false.
  if (!answered_.exchange(true)) {
    shell_log(spdlog::level::warn, kTarget, "command {} ended without an answer", command_);
    deliver_(resolve_script(id_, false, json_quote(fmt::format("Command {} ended without an answer", command_))));
  }
}

void PageResolver::resolve(std::string json_text) {
  answer(true, std::move(json_text));
}

void PageResolver::reject(std::string json_text) {
  answer(false, std::move(json_text));
}

void PageResolver::answer(bool ok, std::string json_text) {
  if (answered_.exchange(true)) {
    shell_log(spdlog::level::warn, kTarget, "command {} was answered twice; the second answer is dropped", command_);
    return;
  }
  // The flag is already set at this point, so the rejection sent for invalid JSON is the final
  // answer and the destructor adds none.
  if (!is_json(json_text)) {
    shell_log(spdlog::level::err, kTarget, "command {} answered with text that is not JSON", command_);
    deliver_(resolve_script(id_, false, json_quote(fmt::format("Command {} answered with invalid JSON", command_))));
    return;
  }
  if (startup_tracing()) startup_mark("page answered ", fmt::format("{} #{}", command_, id_));
  deliver_(resolve_script(id_, ok, json_text));
}

}  // namespace kovane::shell
