// The update commands of the settings screen: whether a newer version is published, and its
// installation into a copy the user installed, followed by a restart into it. The work is the
// shell's updater facility; these commands add the version texts, the messages and the rule that
// an update never cuts a recording or an export short.

#include <fmt/format.h>

#include <atomic>

#include "commands/prewritten.h"
#include "commands/registry.h"
#include "config/context.h"
#include "export/job_table.h"
#include "lib/state.h"
#include "platform/app_handle.h"
#include "platform/native/system.h"
#include "recorder/recorder.h"
#include "shell/app.h"
#include "shell/updater/updater.h"

namespace kovane::commands {
namespace {

using shell::updater::UpdateFeed;
using shell::updater::Updater;

// One installation at a time in the whole process.
std::atomic<bool> g_installing{false};

class InstallingFlag {
 public:
  InstallingFlag() : held_(!g_installing.exchange(true)) {}
  ~InstallingFlag() {
    if (held_) g_installing = false;
  }
  InstallingFlag(const InstallingFlag&) = delete;
  InstallingFlag& operator=(const InstallingFlag&) = delete;
  bool held() const { return held_; }

 private:
  bool held_;
};

AppError check_failed(std::string_view reason) {
  return AppError::internal(fmt::format("Couldn't check for updates: {}", reason));
}

AppError install_failed(std::string_view reason) {
  return AppError::internal(fmt::format("The update couldn't be installed: {}", reason));
}

// A restart ends a recording or an export the user is waiting for.
bool recording_or_export_running(const Core& core) {
  switch (recorder_snapshot(core).state) {
    case recorder::RecorderState::Idle:
    case recorder::RecorderState::Completed:
    case recorder::RecorderState::Failed: break;
    default: return true;
  }
  std::lock_guard lock(core.export_jobs->mutex);
  for (const auto& [id, entry] : core.export_jobs->jobs) {
    if (entry.job.state == exports::ExportJobState::Running) return true;
  }
  return false;
}

AppError busy_error() {
  return AppError::make(AppErrorCode::InvalidState,
                        "The update couldn't be installed: finish the recording or export first.");
}

// These commands are handed no shared state (they take only the application handle); they look
// it up, as the shell's callbacks do.
CoreRef shared_state(const Call& call) {
  return call.core() ? call.core() : core_state();
}

runtime::Task<AppResult<std::unique_ptr<Updater>>> obtain_updater(const CoreRef& core) {
  shell::AppHandle* app = platform::app_handle();
  if (!app) co_return std::unexpected(check_failed("the updater is not available here"));
  if (!core) co_return std::unexpected(check_failed("kovane capture is still starting"));
  auto system = co_await native::cached_system_info(core);
  if (!system) co_return std::unexpected(check_failed(system.error().message));
  auto updater = app->updater(system->arch);
  if (!updater) co_return std::unexpected(check_failed(updater.error()));
  co_return std::move(*updater);
}

// The feed's newer version, or nothing; the network work runs on the blocking pool.
runtime::Task<AppResult<std::optional<UpdateFeed>>> check_feed(const Updater& updater) {
  auto check = [&updater]() -> AppResult<std::optional<UpdateFeed>> {
    auto found = updater.check();
    if (!found) return std::unexpected(check_failed(found.error()));
    return std::move(*found);
  };
  co_return co_await runtime::run_blocking(check);
}

runtime::Task<CommandResult> check_for_update(Call& call) {
  const std::string current(config::kAppVersion);
  const CoreRef core = shared_state(call);
  auto updater = co_await obtain_updater(core);
  if (!updater) co_return std::unexpected(Rejection(updater.error()));
  auto update = co_await check_feed(**updater);
  if (!update) co_return std::unexpected(Rejection(update.error()));

  // UpdateInfo, its keys in their order.
  nlohmann::ordered_json info = nlohmann::ordered_json::object();
  info["available"] = update->has_value();
  info["version"] = *update ? nlohmann::ordered_json((*update)->version) : nlohmann::ordered_json(nullptr);
  info["notes"] =
      *update && (*update)->notes ? nlohmann::ordered_json(*(*update)->notes) : nlohmann::ordered_json(nullptr);
  info["current_version"] = current;
  co_return prewritten(info.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace));
}

runtime::Task<CommandResult> install_update(Call& call) {
  InstallingFlag installing;
  if (!installing.held()) {
    co_return std::unexpected(
        Rejection(AppError::make(AppErrorCode::InvalidState, "An update is already being installed.")));
  }
  const CoreRef core = shared_state(call);
  auto updater = co_await obtain_updater(core);
  if (!updater) co_return std::unexpected(Rejection(updater.error()));
  auto update = co_await check_feed(**updater);
  if (!update) co_return std::unexpected(Rejection(update.error()));
  if (!*update) co_return false;

  // Refused before anything is downloaded.
  if (recording_or_export_running(*core)) co_return std::unexpected(Rejection(busy_error()));
  if (auto replaceable = (*updater)->check_replaceable(); !replaceable) {
    co_return std::unexpected(Rejection(install_failed(replaceable.error())));
  }

  const UpdateFeed& wanted = **update;
  const Updater& facility = **updater;
  auto stage = [&facility, &wanted]() -> AppResult<shell::updater::StagedProgram> {
    auto staged = facility.stage(wanted);
    if (!staged) return std::unexpected(install_failed(staged.error()));
    return std::move(*staged);
  };
  auto staged = co_await runtime::run_blocking(stage);
  if (!staged) co_return std::unexpected(Rejection(staged.error()));
  // A recording may have started while the package downloaded; the new program waits beside the
  // old one only until this answer, then goes.
  if (recording_or_export_running(*core)) co_return std::unexpected(Rejection(busy_error()));
  if (auto replaced = staged->replace_target(); !replaced) {
    co_return std::unexpected(Rejection(install_failed(replaced.error())));
  }

  // The shell ends this process under the call and starts the new program, so the page never hears
  // back; a handle without a shell returns.
  platform::app_handle()->restart(facility.program());
  co_return true;
}

constexpr CommandEntry kCommands[] = {
    {"check_for_update", &check_for_update},
    {"install_update", &install_update},
};

}  // namespace

std::span<const CommandEntry> updates_commands() {
  return kCommands;
}

}  // namespace kovane::commands
