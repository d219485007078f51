// The recorder's commands: its state, the storage estimate, a recording from start to stop with
// the live toggles, and the sessions left unfinished by a crash.

#include <nlohmann/json.hpp>

#include "commands/prewritten.h"
#include "commands/registry.h"
#include "commands/strict_args.h"
#include "database/recording_json.h"
#include "recorder/checks.h"
#include "recorder/config_json.h"
#include "recorder/live.h"
#include "recorder/prepare.h"
#include "recorder/recorder.h"
#include "recorder/recovery.h"
#include "recorder/snapshot_json.h"
#include "recorder/start.h"
#include "recorder/stop.h"
#include "recorder/storage.h"
#include "settings/settings_store.h"

namespace kovane::commands {
namespace {

// The common ending of the handlers that change the recorder: an error becomes a Rejection, a
// snapshot becomes JSON text. The page thus gets the new state as the answer to its own call.
CommandResult snapshot_result(AppResult<recorder::RecorderSnapshot> snapshot) {
  if (!snapshot) return std::unexpected(Rejection(snapshot.error()));
  return prewritten(recorder::recorder_snapshot_text(*snapshot));
}

// Used by estimate, prepare and start alike, so a config is read by the same strict rules in all
// three.
std::expected<recorder::RecordingConfig, Rejection> config_argument(const Call& call) {
  return required_strict<recorder::RecordingConfig>(call, "config", &recorder::read_recording_config);
}

// Emits nothing and does not wait for a recorder operation.
runtime::Task<CommandResult> get_recorder_state(Call& call) {
  co_return prewritten(recorder::recorder_snapshot_text(recorder_snapshot(call.state())));
}

// Completes without awaiting, unlike the pause, stop and toggle handlers.
runtime::Task<CommandResult> acknowledge_recorder(Call& call) {
  co_return snapshot_result(recorder::acknowledge(call.state()));
}

// Takes no recorder lock.
runtime::Task<CommandResult> estimate_storage(Call& call) {
  auto config = config_argument(call);
  if (!config) co_return std::unexpected(config.error());
  Core& core = call.state();
  // Checked against the system before the target is resolved, so a config that can't be valid
  // costs no wait.
  if (auto valid = recorder::validate_config(*config, core.system->get()); !valid) {
    co_return std::unexpected(Rejection(valid.error()));
  }
  // The stored setting replaces whatever the page sent, so that the estimate counts a separate
  // camera track only when the settings ask for one. Without a camera there is nothing to set. It
  // must come before storage_estimate, which reads the config.
  if (config->camera) config->camera->separate_track = settings::settings_snapshot(core).camera.separate_track;
  // May suspend. The config and the core reference stay usable afterwards, as they live in the
  // coroutine's frame.
  auto size = co_await recorder::resolve_target(call.core(), config->source);
  if (!size) co_return std::unexpected(Rejection(size.error()));
  const auto estimate = recorder::storage_estimate(*config, size->first, size->second);
  auto free = recorder::free_space_for_recording(core);
  if (!free) co_return std::unexpected(Rejection(free.error()));
  // Guards the division below: a rate of 0 counts as 1 byte a minute. With 6000000000 bytes free
  // and 60000000 bytes a minute the answer is 100 minutes; with a rate of 0 it would be
  // 6000000000.
  const double per_minute = estimate.bytes_per_minute == 0 ? 1.0 : static_cast<double>(estimate.bytes_per_minute);
  co_return prewritten(nlohmann::ordered_json{
      {"bytes_per_minute", estimate.bytes_per_minute},
      {"available_bytes", *free},
      {"estimated_minutes_available", static_cast<double>(*free) / per_minute},
      {"level", std::string(recorder::wire_name(recorder::storage_level(*free, estimate.bytes_per_minute)))},
      {"output_width", estimate.output_width},
      {"output_height", estimate.output_height},
      {"bitrate", estimate.bitrate},
      {"camera_track_bytes_per_minute", estimate.camera_track_bytes_per_minute},
  });
}

runtime::Task<CommandResult> start_recording(Call& call) {
  auto config = config_argument(call);
  if (!config) co_return std::unexpected(config.error());
  // The config is moved into the start and is not read again. A failed start comes back through
  // snapshot_result as a Rejection.
  co_return snapshot_result(co_await recorder::start(call.core(), std::move(*config)));
}

// Takes no recorder lock: it only readies the sound of a start that follows.
runtime::Task<CommandResult> prepare_recording(Call& call) {
  auto config = config_argument(call);
  if (!config) co_return std::unexpected(config.error());
  // Success carries no data, so the page gets null and no snapshot, unlike start_recording.
  if (auto prepared = co_await recorder::prepare(call.core(), std::move(*config)); !prepared) {
    co_return std::unexpected(Rejection(prepared.error()));
  }
  co_return nullptr;
}

runtime::Task<CommandResult> pause_recording(Call& call) {
  // Pausing and resuming share one function and differ only in the event passed, so a change to
  // set_paused affects both.
  co_return snapshot_result(co_await recorder::set_paused(call.core(), recorder::RecorderEvent::Pause));
}

runtime::Task<CommandResult> resume_recording(Call& call) {
  co_return snapshot_result(co_await recorder::set_paused(call.core(), recorder::RecorderEvent::Resume));
}

runtime::Task<CommandResult> stop_recording(Call& call) {
  // The snapshot is the one returned once the stop has been awaited, not one taken when the call
  // came in.
  co_return snapshot_result(co_await recorder::stop(call.core()));
}

runtime::Task<CommandResult> toggle_microphone_mute(Call& call) {
  // The call carries no wanted state, as it is a toggle: two calls in a row ask for two changes.
  // The snapshot in the answer tells the page where the recorder ended up.
  co_return snapshot_result(co_await recorder::toggle_microphone(call.core()));
}

runtime::Task<CommandResult> toggle_camera_overlay(Call& call) {
  co_return snapshot_result(co_await recorder::toggle_camera_overlay(call.core()));
}

// Takes no recorder lock: the listing leaves the running session's row alone by itself.
runtime::Task<CommandResult> list_recoverable_sessions(Call& call) {
  auto sessions = recorder::recovery::list_interrupted_sessions(call.state());
  if (!sessions) co_return std::unexpected(Rejection(sessions.error()));
  // The template argument picks the ordered type, which keeps the keys in the order they are
  // written. Invalid UTF-8 in the text is replaced instead of making dump throw.
  co_return prewritten(recorder::recovery::write_recoverable_sessions_json<nlohmann::ordered_json>(*sessions).dump(
      -1, ' ', false, nlohmann::ordered_json::error_handler_t::replace));
}

runtime::Task<CommandResult> recover_session(Call& call) {
  auto id = call.required<std::string>("session_id");
  if (!id) co_return std::unexpected(id.error());
  // Checked before the recorder's lock is taken.
  if (auto valid = validate_identifier(*id); !valid) co_return std::unexpected(Rejection(valid.error()));
  auto recovered = co_await recorder::recovery::recover_session(call.core(), std::move(*id));
  if (!recovered) co_return std::unexpected(Rejection(recovered.error()));
  // Answers with the recording that the recovery produced, not with a recorder snapshot.
  co_return prewritten(database::serialize_recording(*recovered));
}

runtime::Task<CommandResult> discard_session(Call& call) {
  auto id = call.required<std::string>("session_id");
  if (!id) co_return std::unexpected(id.error());
  // As in recover_session, a badly shaped id is refused before anything is awaited.
  if (auto valid = validate_identifier(*id); !valid) co_return std::unexpected(Rejection(valid.error()));
  // The id is moved into the call, so it must not be read after this line, not even for an error
  // message.
  if (auto discarded = co_await recorder::recovery::discard_session(call.core(), std::move(*id)); !discarded) {
    co_return std::unexpected(Rejection(discarded.error()));
  }
  co_return nullptr;
}

// Pairs each name with its handler. The handlers have internal linkage, so one without a row here
// can't be called from outside.
constexpr CommandEntry kCommands[] = {
    {"get_recorder_state", &get_recorder_state},
    {"acknowledge_recorder", &acknowledge_recorder},
    {"estimate_storage", &estimate_storage},
    {"prepare_recording", &prepare_recording},
    {"start_recording", &start_recording},
    {"pause_recording", &pause_recording},
    {"resume_recording", &resume_recording},
    {"stop_recording", &stop_recording},
    {"toggle_microphone_mute", &toggle_microphone_mute},
    {"toggle_camera_overlay", &toggle_camera_overlay},
    {"list_recoverable_sessions", &list_recoverable_sessions},
    {"recover_session", &recover_session},
    {"discard_session", &discard_session},
};

}  // namespace

// The array has static storage, so the view stays valid after the call returns, and there is
// nothing to free.
std::span<const CommandEntry> recorder_commands() {
  return kCommands;
}

}  // namespace kovane::commands
