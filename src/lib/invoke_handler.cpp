#include "lib/invoke_handler.h"

#include <array>

#include <nlohmann/json.hpp>

#include "commands/prewritten.h"
#include "commands/registry.h"
#include "lib/state.h"
#include "logging/log.h"
#include "shell/app.h"
#include "shell/bounded_json.h"
#include "shell/startup_trace.h"

namespace kovane {
namespace {

// These two work on the shell's application handle instead of the shared state.
constexpr std::array<std::string_view, 2> kWithoutCore{"check_for_update", "install_update"};

bool takes_core(std::string_view name) {
  for (auto n : kWithoutCore) {
    if (n == name) return false;
  }
  return true;
}

runtime::Task<void> run_command(const commands::CommandEntry* entry, shell::Invocation invocation) {
  auto& resolver = *invocation.resolver;
  shell::startup_mark("command runs ", invocation.command);
  try {
    // Arguments nested past the readers' limit never reach a command: the readers behind it walk
    // them recursively.
    auto parsed = shell::parse_bounded_json(invocation.args_json);
    if (!parsed && parsed.error().too_deep) {
      const commands::Call refused(invocation.command, nlohmann::json::object(), nullptr);
      resolver.reject(refused.invalid_args("args", parsed.error().reason).json_text);
      co_return;
    }
    nlohmann::json args = parsed && parsed->is_object() ? std::move(*parsed) : nlohmann::json::object();
    CoreRef core;
    if (takes_core(entry->name)) {
      core = core_state();
      if (!core) {
        resolver.reject(nlohmann::json(fmt::format("state not managed for field `core` on command `{}`. You must "
                                                   "call `.manage()` before using this command",
                                                   invocation.command))
                            .dump());
        co_return;
      }
    }
    commands::Call call(std::move(invocation.command), std::move(args), std::move(core),
                        std::move(invocation.args_json));
    auto result = co_await entry->handler(call);
    if (result) {
      resolver.resolve(commands::result_text(std::move(*result)));
    } else {
      resolver.reject(std::move(result.error().json_text));
    }
  } catch (const std::exception& e) {
    log::error("kovane_capture_lib", "command {} failed: {}", entry->name, e.what());
    resolver.reject(into_invoke_error(AppError::task_failed()));
  }
}

}  // namespace

bool invoke_handler(shell::Invocation&& invocation) {
  const commands::CommandEntry* entry = commands::find_command(invocation.command);
  if (!entry) return false;
  // A page that asks while the setup hook's work is still under way is answered after it.
  after_setup([entry, invocation = std::move(invocation)]() mutable {
    runtime::spawn(run_command(entry, std::move(invocation)));
  });
  return true;
}

}  // namespace kovane
