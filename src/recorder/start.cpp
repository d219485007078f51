/*
 * Takes a requested configuration to a running native capture, or back to an idle recorder with an
 * error. The entry point holds the operation lock throughout, moves the session to preparing and
 * announces it, then goes through permissions, target size, estimate, free space, session folder,
 * journal row, desktop and engine in that order. The checks come before the folder and row, so a
 * refusal by them leaves no session on disk. The session is reached through short with_session
 * calls and is not held across a wait, which is why its state is tested again once the engine
 * runs.
 */
#include "recorder/start.h"

#include <system_error>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "core/events.h"
#include "core/panel_sync.h"
#include "core/timestamp.h"
#include "core/unicode_text.h"
#include "core/uuid.h"
#include "filesystem/output_paths.h"
#include "logging/log.h"
#include "permissions/permissions.h"
#include "platform/host.h"
#include "platform/native/invoker.h"
#include "platform/native/record_reader.h"
#include "platform/native/requests.h"
#include "recorder/checks.h"
#include "recorder/config_json.h"
#include "recorder/disk_guard.h"
#include "recorder/journal.h"
#include "recorder/recorder.h"
#include "recorder/session_end.h"
#include "recorder/storage.h"
#include "settings/settings_store.h"
#include "storage/byte_text.h"

namespace kovane::recorder {
namespace {

namespace fs = std::filesystem;
using native::PermissionStatus;
using Type = CaptureSource::Type;

constexpr std::string_view kTarget = "kovane_capture_lib::recorder";

// The picture size the engine reports once it runs; the session's output size comes from here, not
// from the estimate.
struct CaptureStartResult {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

// {"width","height",...} or [width, height].
std::expected<CaptureStartResult, std::string> read_capture_start_result(const nlohmann::json& value) {
  CaptureStartResult result;
  // An array must have exactly two elements: [1920, 1080] reads as 1920 by 1080, while [1920] is
  // refused with "invalid length 1, expected 2 elements".
  if (value.is_array()) {
    if (value.size() != 2) return std::unexpected(fmt::format("invalid length {}, expected 2 elements", value.size()));
    if (auto fault = native::read_field(value[0], result.width)) return std::unexpected(*fault);
    if (auto fault = native::read_field(value[1], result.height)) return std::unexpected(*fault);
    return result;
  }
  return native::RecordFields(value, "CaptureStartResult")
      .required("width", result.width)
      .required("height", result.height)
      .finish(result);
}

// Any status but Granted counts as missing, so the checks below need not tell the other statuses
// apart.
bool granted(PermissionStatus status) {
  return status == PermissionStatus::Granted;
}

// The same sentences as every other refusal of these accesses.
AppError permission_missing(AppErrorCode code) {
  return AppError::make(code, native::default_message(code));
}
AppError screen_permission_missing() {
  return permission_missing(AppErrorCode::ScreenPermissionDenied);
}
AppError microphone_permission_missing() {
  return permission_missing(AppErrorCode::MicrophonePermissionDenied);
}
AppError camera_permission_missing() {
  return permission_missing(AppErrorCode::CameraPermissionDenied);
}

// Returns the first missing access, so the order of the tests decides which refusal the user sees.
// A source that is not a screen needs the camera permission even with no overlay, and screen
// recording is not required for it.
AppStatus check_permissions(const RecordingConfig& config, const permissions::Permissions& granted_now) {
  if (is_screen_source(config.source)) {
    if (!granted(granted_now.screen_recording)) return std::unexpected(screen_permission_missing());
    if (config.microphone && !granted(granted_now.microphone)) return std::unexpected(microphone_permission_missing());
    if (config.camera && !granted(granted_now.camera)) return std::unexpected(camera_permission_missing());
    return {};
  }
  if (!granted(granted_now.camera)) return std::unexpected(camera_permission_missing());
  if (config.microphone && !granted(granted_now.microphone)) return std::unexpected(microphone_permission_missing());
  return {};
}

// An effects block with these four switches off counts as no effects, and the engine then gets
// none.
bool wants_effects(const RecordingConfig& config) {
  const auto& e = config.effects;
  return e && (e->cursor_highlight || e->click_effects || e->magnifier || e->keystrokes) &&
         is_screen_source(config.source);
}

// Translates the configuration into the engine's request. Effects and the cursor, keystroke and
// camera tracks are left unset for sources that are not screens, even if the configuration asks
// for them.
native::StartCaptureParams capture_params(const RecordingConfig& config, const RecordingEstimate& estimate,
                                          const std::string& session_id, const fs::path& folder,
                                          const std::string& capture_path, const settings::Settings& settings) {
  native::StartCaptureParams p;
  p.session_id = session_id;
  p.output_path = capture_path;
  p.container = config.container == ContainerFormat::Mov ? native::ContainerFormat::Mov : native::ContainerFormat::Mp4;
  p.source = config.source;
  // Size and bitrate come from the estimate, already scaled and made even, so the engine is asked
  // for what the disk space check assumed.
  p.video.width = estimate.output_width;
  p.video.height = estimate.output_height;
  p.video.fps = config.fps;
  // The cast keeps the number, so both codec enums must list their codecs in the same order; the
  // container above is matched by name instead.
  p.video.codec = static_cast<native::VideoCodec>(config.codec);
  p.video.bitrate = static_cast<std::int64_t>(estimate.bitrate);
  p.video.keyframe_interval_seconds = config.keyframe_interval_seconds;
  p.audio.system_audio = config.system_audio;
  p.audio.microphone = config.microphone;
  p.audio.microphone_id = config.microphone_id;
  p.audio.voice_processing = config.microphone_noise_reduction;
  p.show_cursor = config.show_cursor;
  p.show_toolbar = false;  // the recording toolbar is the desktop's business, never the engine's
  p.compact_toolbar = settings.recording.toolbar_compact;
  if (config.camera) p.camera = camera_overlay_to_value(*config.camera);
  if (wants_effects(config)) p.effects = effects_to_value(*config.effects);
  const bool screen = is_screen_source(config.source);
  if (config.cursor_track && screen) p.cursor_track_path = (folder / "cursor.jsonl").string();
  // Looks at the keystroke switch alone: the other effects do not cause a keystroke track.
  if (config.effects && config.effects->keystrokes && screen) {
    p.keystroke_track_path = (folder / "keystrokes.jsonl").string();
  }
  if (config.camera && config.camera->separate_track && screen) {
    // The helper returns nothing only without a camera, which the test above has ruled out, so the
    // pair is present here.
    if (auto pair = camera_track_paths(config.camera, folder, config.container)) {
      p.camera_track = native::CameraTrackPaths{pair->screen_path, pair->camera_path};
    }
  }
  if (settings.recording.hide_menu_bar && (config.source.type == Type::Display || config.source.type == Type::Area)) {
    p.hide_menu_bar = true;
  }
  return p;
}

// Deletes a capture with nothing in it, then its folder. If the file was never made, reading its
// size fails and both removals are still tried; the error codes keep file system errors from being
// thrown. A file of even one byte stays.
void remove_if_empty(const fs::path& capture) {
  std::error_code ec;
  const auto size = fs::file_size(capture, ec);
  if (!ec && size > 0) return;  // the journal row points at what the engine wrote
  fs::remove(capture, ec);
  fs::remove(capture.parent_path(), ec);  // only an empty folder goes
}

// After a failed start of the engine: the desktop back as it was, the journal told, an empty
// capture removed.
runtime::Task<void> clean_up_failed_start(CoreRef core, std::string session_id, fs::path capture, AppError error) {
  // The exchange reads and clears the flag in one step, so the icons are put back once even if
  // another path restores them too. The task is spawned, so the cleanup goes on without waiting
  // for it.
  if (core->recorder->desktop_icons_hidden.exchange(false)) runtime::spawn(show_desktop_icons_task(core));
  co_await hide_teleprompter(core);
  core->recorder->with_session([](Session& session) { session.teleprompter_script.reset(); });
  (void)journal_update_state(*core->db, session_id, "failed", display_name(error.code));
  remove_if_empty(capture);
}

// Everything between preparing and recording; any failure ends the start with it.
runtime::Task<AppStatus> begin_session(CoreRef core, RecordingConfig config) {
  auto statuses = co_await permissions::query_permissions(core->native);
  if (!statuses) co_return std::unexpected(std::move(statuses.error()));
  if (auto allowed = check_permissions(config, *statuses); !allowed) co_return allowed;

  auto size = co_await resolve_target(core, config.source);
  if (!size) co_return std::unexpected(std::move(size.error()));
  // Made once and used three times: for the space check, for the engine's size and bitrate, and
  // for the session.
  const RecordingEstimate estimate = storage_estimate(config, size->first, size->second);

  std::optional<std::string> device_kind;
  // For a device source a failed lookup ends the start; other sources leave the kind empty.
  if (config.source.type == Type::Device) {
    auto device = co_await find_screen_device(core, config.source.device_id);
    if (!device) co_return std::unexpected(std::move(device.error()));
    device_kind = device->kind;
  }

  // One snapshot serves the recordings folder, the capture request and the desktop icons, so a
  // settings change during the waits below cannot mix old and new values among them.
  const settings::Settings settings = settings::settings_snapshot(*core);
  // The folder is made before free space is measured, because the measurement takes its path and
  // it may not exist yet.
  if (auto made = filesystem::create_output_dir(settings.storage.recordings_dir); !made) co_return made;
  auto free = free_space_for_recording(*core);
  if (!free) co_return std::unexpected(std::move(free.error()));
  if (too_little_space(*free, estimate.bytes_per_minute)) {
    co_return std::unexpected(AppError::make(
        AppErrorCode::DiskSpaceLow,
        fmt::format("Only {} is free — not enough to record safely at these settings (about {} per minute). Free up "
                    "space or lower the resolution.",
                    storage::format_bytes(*free), storage::format_bytes(estimate.bytes_per_minute))));
  }

  // The new id names the folder, marks the journal row and goes to the engine, which ties the
  // three together.
  const std::string session_id = new_uuid_v4();
  const fs::path folder = core->paths.sessions_dir / session_id;
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec) co_return std::unexpected(app_error_from_io(ec));
  const fs::path capture = folder / (config.container == ContainerFormat::Mov ? "capture.mov" : "capture.mp4");
  // Invalid bytes are replaced, so the journal and the engine's JSON get valid UTF-8; the path
  // object keeps the original bytes for file operations.
  const std::string capture_text = text::encode_utf8(text::decode_utf8_lossy(capture.string()));

  // The row is written before the engine is asked to record, so a capture cut short by a crash
  // already has its record. If the row cannot be written, the start ends here.
  if (auto journaled = journal_insert(*core->db, session_id, capture_text, serialize_capture_source(config.source),
                                      serialize_recording_config(config));
      !journaled) {
    co_return journaled;
  }

  const native::StartCaptureParams params =
      capture_params(config, estimate, session_id, folder, capture_text, settings);

  if (settings.recording.hide_desktop_icons &&
      (config.source.type == Type::Display || config.source.type == Type::Area)) {
    nlohmann::json hide{{"hidden", true}};
    auto hidden = co_await native::native_call(core->native, "set_desktop_icons_hidden", std::move(hide));
    if (hidden) {
      // Set only after the engine agreed, so a later restore acts only on icons that were really
      // hidden. A failure to hide them is logged and the recording goes on.
      core->recorder->desktop_icons_hidden = true;
    } else {
      log::warn(kTarget, "desktop icons could not be hidden: {}", display_name(hidden.error().code));
    }
  }

  // Settings are read again because the waits above leave time for an edit; the script shown is
  // the current one.
  const settings::Settings prompter = settings::settings_snapshot(*core);
  if (prompter.teleprompter.enabled && !text::is_blank(prompter.teleprompter.script)) {
    nlohmann::json shown_params{
        {"text", prompter.teleprompter.script},
        {"font_size", prompter.teleprompter.font_size},
        {"mirror", prompter.teleprompter.mirror},
        {"mode", prompter.teleprompter.mode == settings::TeleprompterMode::Manual ? "manual" : "auto"},
        {"words_per_minute", prompter.teleprompter.words_per_minute}};
    auto shown = co_await native::native_call(core->native, "show_teleprompter", std::move(shown_params));
    if (shown) {
      core->recorder->teleprompter_shown = true;
      // Keeps the text that was shown, so later changes to the settings do not alter the session's
      // copy.
      core->recorder->with_session([&](Session& s) { s.teleprompter_script = prompter.teleprompter.script; });
    } else {
      log::warn(kTarget, "the teleprompter couldn't be shown: {}", display_name(shown.error().code));
    }
  }

  nlohmann::json start_params = native::to_params(params);
  auto started = co_await native::native_call_as<CaptureStartResult>(
      core->native, "start_capture", std::move(start_params), read_capture_start_result);
  if (!started) {
    // The cleanup gets a copy of the error, as the return below still moves the original to the
    // caller.
    co_await clean_up_failed_start(core, session_id, capture, started.error());
    co_return std::unexpected(std::move(started.error()));
  }

  // The state may have changed during the waits above: a Reset, for instance, is accepted while
  // preparing and leads to idle, from where BeginCapture is refused. The fields are set in the
  // same call as the state, so they change together.
  const auto begun = core->recorder->with_session([&](Session& s) -> AppStatus {
    auto next = transition(s.state, RecorderEvent::BeginCapture);
    if (!next) return std::unexpected(next.error());
    s.state = *next;
    s.session_id = session_id;
    s.started_at = timestamp_now();
    s.output_width = started->width;
    s.output_height = started->height;
    s.config = config;
    s.estimate = estimate;
    s.capture_path = capture;
    // Two clocks are kept: the steady one does not jump when the system time is changed, so it
    // suits elapsed time, while the other gives the calendar time.
    s.started_instant = std::chrono::steady_clock::now();
    s.started_wall = std::chrono::system_clock::now();
    s.device_kind = device_kind;
    return {};
  });
  if (!begun) {
    // A capture left running would refuse every later start: stop it and undo the desktop.
    (void)co_await native::native_call(core->native, "stop_capture", nlohmann::json::object());
    restore_desktop(core);
    co_await clean_up_failed_start(core, session_id, capture, begun.error());
    co_return begun;
  }

  // The capture already runs, so a failed write is logged and does not end the recording.
  if (auto journaled = journal_update_state(*core->db, session_id, "recording", std::nullopt); !journaled) {
    log::warn(kTarget, "session journal update failed: {}", display_name(journaled.error().code));
  }
  log::info(kTarget, "recording started ({}×{} @ {} fps, {})", started->width, started->height, config.fps,
            settings::enum_name(config.codec));
  co_return AppStatus{};
}

}  // namespace

// Builds names only and touches no file. It does not look at separate_track, so a caller tests
// that itself, as capture_params does. The camera file is MP4 in both cases: a Mov container gives
// screen.mov and camera.mp4.
std::optional<CameraTrackFiles> camera_track_paths(const std::optional<CameraOverlayConfig>& camera,
                                                   const fs::path& session_folder, ContainerFormat container) {
  if (!camera) return std::nullopt;
  return CameraTrackFiles{(session_folder / (container == ContainerFormat::Mov ? "screen.mov" : "screen.mp4")).string(),
                          (session_folder / "camera.mp4").string()};
}

// Overwrites whatever the request carried for these values. Without a camera overlay there is no
// separate_track to set, and no overlay is created for it.
RecordingConfig with_settings_overrides(RecordingConfig config, const settings::Settings& settings) {
  config.cursor_track = settings.recording.cursor_track;
  config.smooth_cursor = settings.recording.smooth_cursor;
  if (config.camera) config.camera->separate_track = settings.camera.separate_track;
  return config;
}

runtime::Task<AppResult<RecorderSnapshot>> start(CoreRef core, RecordingConfig requested) {
  // The overrides go first, so validation, the journal and the engine work from the same
  // configuration.
  const RecordingConfig config = with_settings_overrides(std::move(requested), settings::settings_snapshot(*core));
  // Waits for another operation holding the lock to finish. The lock lives until the coroutine
  // ends, so the snapshot returned at the end is still taken under it.
  auto operation = co_await core->recorder->operation_lock().lock();

  // Refused before the session is touched, so the last recording's state stays as it was.
  if (auto valid = validate_config(config, core->system->get()); !valid) co_return std::unexpected(valid.error());

  auto preparing = core->recorder->with_session([&](Session& s) -> AppStatus {
    auto next = transition(s.state, RecorderEvent::StartRecording);
    if (!next) return std::unexpected(next.error());
    // The last session's guard is stopped before its data is cleared, so it does not run on into
    // the new session.
    if (s.disk_guard) s.disk_guard->abort();
    // Clearing comes before the assignments below, which it would otherwise wipe out.
    clear_session(s);
    s.state = *next;
    s.source = config.source;
    s.microphone_enabled = config.microphone;
    s.system_audio_enabled = config.system_audio;
    s.camera_enabled = s.camera_visible = config.camera.has_value();
    return {};
  });
  if (!preparing) co_return std::unexpected(preparing.error());
  emit_recorder_state(*core);

  // begin_session has already undone the engine and desktop steps where it got that far, so only
  // the session is left to clear. The second event tells listeners that preparing is over.
  if (auto begun = co_await begin_session(core, config); !begun) {
    core->recorder->with_session([](Session& s) { clear_session(s); });
    emit_recorder_state(*core);
    co_return std::unexpected(std::move(begun.error()));
  }

  // The handle is stored in the session before the ticker is spawned, so whoever ends the session
  // can find it from the first tick.
  auto guard = std::make_shared<TaskHandle>();
  core->recorder->with_session([&](Session& s) { s.disk_guard = guard; });
  runtime::spawn(metrics_ticker(core, guard));
  emit_recorder_state(*core);

  if (settings::settings_snapshot(*core).recording.hide_app_while_recording) {
    // Set whether or not there is a host; the window call itself needs one.
    core->recorder->window_minimised = true;
    if (core->host) core->host->show_main_window(true);
  }
  co_await sync_capture_panel(core);
  co_await send_capture_panel_state(core);
  co_return recorder_snapshot(*core);
}

}  // namespace kovane::recorder
