#include "recorder/finish.h"

#include <algorithm>
#include <cmath>
#include <system_error>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "core/events.h"
#include "core/panel_sync.h"
#include "core/timestamp.h"
#include "core/unicode_text.h"
#include "database/recording.h"
#include "filesystem/file_names.h"
#include "filesystem/move_file.h"
#include "filesystem/output_paths.h"
#include "keystrokes/track.h"
#include "logging/log.h"
#include "logging/stop_trace.h"
#include "platform/host.h"
#include "platform/native/media.h"
#include "recorder/config_json.h"
#include "recorder/disk_guard.h"
#include "recorder/follow_up.h"
#include "recorder/journal.h"
#include "recorder/recorder.h"
#include "recorder/session_end.h"
#include "recorder/store.h"
#include "settings/settings_store.h"

namespace kovane::recorder {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kTarget = "kovane_capture_lib::recorder";

struct SessionFacts {
  std::optional<RecordingConfig> config;
  std::optional<fs::path> capture_path;
  std::optional<std::chrono::system_clock::time_point> started_wall;
  std::optional<std::string> device_kind;
  std::optional<RecordingEstimate> estimate;
};

std::string recording_title(const RecordingConfig& config, const settings::Settings& settings,
                            std::chrono::system_clock::time_point started) {
  if (config.title && !text::is_blank(*config.title)) {
    return filesystem::sanitize_file_name(
        text::encode_utf8(text::trim_white_space(text::decode_utf8_lossy(*config.title))));
  }
  return filesystem::render_file_name_template(settings.storage.file_name_template, started);
}

std::uint64_t size_on_disk(const fs::path& path) {
  std::error_code ec;
  const auto size = fs::file_size(path, ec);
  return ec ? 0 : size;
}

void keep_script(const Core& core, const std::string& recording_id, const std::string& script) {
  auto kept = core.db->with([&](database::Connection& connection) {
    return connection.execute(
        "INSERT INTO recording_scripts (recording_id, script, created_at) VALUES (?1, ?2, ?3) "
        "ON CONFLICT(recording_id) DO UPDATE SET script = excluded.script",
        recording_id, script, timestamp_now());
  });
  if (!kept) {
    log::warn(kTarget, "the teleprompter script wasn't kept with the recording: {}",
              display_name(database::app_error_from_sqlite(kept.error()).code));
  }
}

// A step of the finish: marked in the stop trace, and where a test may stop the program.
void checkpoint(const Core& core, std::string_view step) {
  log::stop_mark(step);
  if (core.recorder->finish_checkpoint) core.recorder->finish_checkpoint(step);
}

// A file moved into the recordings folder goes back to the session folder when the recording
// cannot be stored, so the journal can offer it for recovery; its name is free again.
AppError put_back(const CoreRef& core, const std::string& session_id, const fs::path& destination,
                  const fs::path& capture, AppError error) {
  if (auto back = filesystem::move_file(destination, capture); !back) {
    log::error(kTarget, "the capture could not be moved back to its session folder: {}", back.error().display());
    return error;
  }
  // The name may go to another file now: the session no longer points at it.
  core->recorder->with_session([](Session& s) { s.destination.reset(); });
  (void)journal_set_destination(*core->db, session_id, std::nullopt);
  filesystem::release_output_path(destination);
  return error;
}

// Both files of a kept camera track go back to where the capture left them, and their folder goes.
void put_back_camera_track(const database::CameraTrack& kept, const NativeCameraTrack& left) {
  for (const auto& [from, to] :
       {std::pair{kept.screen_path, left.screen_path}, std::pair{kept.camera_path, left.camera_path}}) {
    if (auto back = filesystem::move_file(from, to); !back) {
      log::error(kTarget, "a camera track file could not be moved back to its session folder: {}",
                 back.error().display());
    }
  }
  std::error_code ec;
  fs::remove(fs::path(kept.camera_path).parent_path(), ec);  // only when both went back
}

// Moves the capture to a free name in the recordings folder. The journal learns the destination
// before the move, so that a crash in between finds the file at one of the two places. A name
// taken by someone else meanwhile is passed over for the next free one.
AppResult<fs::path> move_into_library(const CoreRef& core, const std::string& session_id, const fs::path& capture,
                                      const fs::path& folder, const std::string& stem, std::string_view extension) {
  for (int attempt = 0;; ++attempt) {
    const fs::path destination =
        filesystem::unique_output_path(folder, stem, extension, database::held_by_library(*core->db));
    core->recorder->with_session([&](Session& s) { s.destination = destination; });
    if (auto journalled = journal_set_destination(*core->db, session_id, destination.string()); !journalled) {
      filesystem::release_output_path(destination);
      return std::unexpected(journalled.error());
    }
    checkpoint(*core, "destination journalled");
    auto moved = filesystem::move_file(capture, destination, [&] { checkpoint(*core, "copied"); });
    if (moved) return destination;
    // Nothing was moved: the destination names no file of this session.
    core->recorder->with_session([](Session& s) { s.destination.reset(); });
    (void)journal_set_destination(*core->db, session_id, std::nullopt);
    const bool taken = moved.error().code == AppErrorCode::InvalidPath && attempt < 3;
    if (!taken) {
      filesystem::release_output_path(destination);
      return std::unexpected(moved.error());
    }
  }
}

}  // namespace

std::string duration_text(double seconds) {
  const double whole = std::isfinite(seconds) && seconds > 0 ? std::floor(seconds) : 0;
  const auto total = static_cast<std::uint64_t>(std::min(whole, 1.8e19));
  return fmt::format("{:02}:{:02}:{:02}", total / 3600, total / 60 % 60, total % 60);
}

runtime::Task<AppResult<RecorderSnapshot>> finish_session(CoreRef core, std::string session_id,
                                                          CaptureStopResult result,
                                                          std::optional<std::string> interruption) {
  if (auto finalizing = apply_transition(*core, RecorderEvent::FinishCapture); !finalizing) {
    co_return std::unexpected(finalizing.error());
  }
  (void)journal_update_state(*core->db, session_id, "finalizing", std::nullopt);
  checkpoint(*core, "finalizing");
  const SessionFacts facts = core->recorder->with_session([](Session& s) {
    if (s.disk_guard) s.disk_guard->abort();
    s.disk_guard.reset();
    return SessionFacts{s.config, s.capture_path, s.started_wall, s.device_kind, s.estimate};
  });
  emit_recorder_state(*core);

  // How long the capture that a failure leaves for recovery is.
  double kept = result.duration_seconds;
  const auto fail = [&](AppError error) {
    return std::unexpected(fail_session(core, session_id, std::move(error), kept));
  };
  if (!facts.config || !facts.capture_path) co_return fail(AppError::internal("The recording session state was lost."));
  const RecordingConfig& config = *facts.config;
  const fs::path& capture = *facts.capture_path;

  if (result.frames_dropped > 0) {
    log::info(kTarget, "recording finished with {} dropped of {} frames", result.frames_dropped, result.frames_written);
  }

  const std::string title = recording_title(config, settings::settings_snapshot(*core),
                                            facts.started_wall.value_or(std::chrono::system_clock::now()));
  const settings::Settings settings = settings::settings_snapshot(*core);
  const fs::path folder = settings.storage.recordings_dir;
  if (auto made = filesystem::create_output_dir(folder); !made) co_return fail(made.error());

  // The length the file really has: a capture cut short by a full disk holds less than was sent
  // to it. (Its sounds were mixed into one track while recording.) The finished file's header
  // tells it; nothing else of the probe is taken.
  const auto probed = co_await native::probe_duration(core->native, capture.string());
  log::stop_mark("capture probed");
  const double duration = probed && *probed > 0 ? *probed : result.duration_seconds;
  kept = duration;

  auto moved = move_into_library(core, session_id, capture, folder, filesystem::sanitize_file_name(title),
                                 config.container == ContainerFormat::Mp4 ? "mp4" : "mov");
  if (!moved) co_return fail(moved.error());
  const fs::path destination = *moved;
  if (core->host) core->host->allow_media_path(folder.string());
  checkpoint(*core, "moved");

  if (auto processing = apply_transition(*core, RecorderEvent::Process); !processing) {
    co_return std::unexpected(put_back(core, session_id, destination, capture, processing.error()));
  }
  (void)journal_update_state(*core->db, session_id, "processing", std::nullopt);
  emit_recorder_state(*core);

  std::optional<std::string> cursor_track;
  std::optional<database::KeystrokeTrack> keystroke_track;
  std::optional<database::CameraTrack> camera_track;
  if (const fs::path session_folder = capture.parent_path(); !session_folder.empty()) {
    cursor_track = keep_cursor_track(*core, session_id, session_folder);
    keystroke_track = keystrokes::keep_track(core->paths, session_id, session_folder);
    if (result.camera_track && config.camera) {
      camera_track = keep_camera_track(*core, session_id, *result.camera_track, *config.camera);
    }
    if (!camera_track) remove_camera_track_parts(session_folder);
  }
  checkpoint(*core, "tracks kept");

  NewRecording values;
  values.session_id = session_id;
  values.file_path = destination.string();
  values.title = title;
  values.duration = duration;
  values.width = result.width;
  values.height = result.height;
  // The recording's own rate and bit rate, as it was made: exports keep to them.
  values.fps = result.fps;
  values.codec = result.codec;
  values.bitrate = facts.estimate ? facts.estimate->bitrate : 0;
  // What is on disk: the writer's own count includes what a full disk refused.
  const std::uint64_t on_disk = size_on_disk(destination);
  values.file_size = on_disk > 0 ? on_disk : result.file_size;
  values.audio_enabled = result.has_system_audio || result.has_microphone;
  values.microphone_enabled = result.has_microphone;
  values.camera_enabled = config.camera.has_value();
  values.status = database::RecordingStatus::Completed;
  values.cursor_drawn = cursor_track && !config.show_cursor;
  values.cursor_track_path = std::move(cursor_track);
  values.camera_track = std::move(camera_track);
  values.device_kind = facts.device_kind;
  values.keystroke_track = std::move(keystroke_track);
  values.config_json = serialize_recording_config(config);

  const std::optional<std::string> kept_cursor = values.cursor_track_path;
  const std::optional<std::string> kept_keys =
      values.keystroke_track ? std::optional(values.keystroke_track->path) : std::nullopt;
  const std::optional<database::CameraTrack> kept_camera = values.camera_track;
  auto stored = co_await store_recording(core, std::move(values));
  if (!stored) {
    // The session folder gets back what was taken out of it, ready for a recovery.
    const fs::path session_folder = capture.parent_path();
    if (kept_cursor) (void)filesystem::move_file(*kept_cursor, session_folder / "cursor.jsonl");
    if (kept_keys) (void)filesystem::move_file(*kept_keys, session_folder / "keystrokes.jsonl");
    if (kept_camera) put_back_camera_track(*kept_camera, *result.camera_track);
    co_return fail(put_back(core, session_id, destination, capture, std::move(stored.error())));
  }
  const database::Recording& recording = *stored;
  checkpoint(*core, "stored");
  (void)journal_link_recording(*core->db, session_id, "completed", recording.id);
  checkpoint(*core, "journalled");

  const auto script =
      core->recorder->with_session([](Session& s) { return std::exchange(s.teleprompter_script, std::nullopt); });
  if (script) keep_script(*core, recording.id, *script);

  std::error_code ec;
  fs::remove(capture.parent_path(), ec);  // only when every file was moved out

  auto completed = core->recorder->with_session([&](Session& s) -> AppStatus {
    auto next = transition(s.state, RecorderEvent::Complete);
    if (!next) return std::unexpected(next.error());
    s.state = *next;
    s.completed_recording_id = recording.id;
    s.elapsed_seconds = duration;
    return {};
  });
  if (!completed) co_return std::unexpected(completed.error());

  emit_recorder_state(*core);
  restore_desktop(core);
  co_await sync_capture_panel(core);
  co_await send_capture_panel_state(core);
  emit_app_event(*core, "library://changed", nlohmann::json{{"kind", "recordings"}});
  log::stop_mark("library told");

  const settings::Settings notify = settings::settings_snapshot(*core);
  if (ended_by_full_disk(*core)) {
    // Whichever noticed the full disk first, the guard's stop or the failed write, says so now.
    announce_full_disk(*core, recording.duration, interruption ? "Recording stopped" : "Disk space is critically low",
                       "The recording was saved.");
  } else if (core->host && notify.notifications.enabled) {
    if (!interruption && notify.notifications.recording_completed) {
      core->host->notify("Recording completed.",
                         fmt::format("{} · {}", recording.title, duration_text(recording.duration)));
    } else if (interruption) {
      core->host->notify("Recording stopped", fmt::format("{} The recording was saved.", *interruption));
    }
  }
  checkpoint(*core, "announced");
  log::info(kTarget, "recording saved to library");

  co_await run_follow_up_passes(core, recording.id, recording.file_path, recording.duration);
  log::stop_mark("follow-up passes started");
  co_return recorder_snapshot(*core);
}

}  // namespace kovane::recorder
