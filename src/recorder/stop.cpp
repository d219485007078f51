/*
 * Ends a running capture and reads the engine's reply into a typed result. The stop takes the
 * operation lock, moves the session to stopping, asks the engine to end, probes the file if the
 * engine reports an invalid state, and puts the desktop back before it acts on the outcome. A
 * result then goes to finish_session, an error to fail_session. In the readers, a fault in a
 * nested record gets its place appended on the way out.
 */
#include "recorder/stop.h"

#include <nlohmann/json.hpp>

#include "core/events.h"
#include "core/panel_sync.h"
#include "logging/log.h"
#include "logging/stop_trace.h"
#include "platform/native/invoker.h"
#include "platform/native/record_reader.h"
#include "recorder/disk_guard.h"
#include "recorder/finish.h"
#include "recorder/journal.h"
#include "recorder/recorder.h"
#include "recorder/session_end.h"

namespace kovane::recorder {
namespace {

using native::Fault;

// Stops at the first element that fails and returns its fault; elements read before it stay in the
// output, so a caller must drop the list on a fault, as read_camera_track does. An empty array
// gives an empty list.
template <class T, class Read>
Fault read_list(const nlohmann::json& value, std::vector<T>& out, Read read) {
  if (!value.is_array()) return "invalid type: " + native::describe(value) + ", expected a sequence";
  out.clear();
  for (const auto& item : value) {
    auto element = read(item);
    if (!element) return element.error();
    out.push_back(std::move(*element));
  }
  return std::nullopt;
}

// Arrays hold the values in field order; `fields` names them for reading by key.
nlohmann::json as_object(const nlohmann::json& value, std::initializer_list<const char*> fields) {
  if (!value.is_array()) return value;
  nlohmann::json object = nlohmann::json::object();
  std::size_t i = 0;
  for (const char* field : fields) {
    // A short array leaves its last keys absent, and extra elements are ignored: [1.5] read as
    // start and end sets only start.
    if (i < value.size()) object[field] = value[i];
    ++i;
  }
  return object;
}

std::expected<TimeRange, std::string> read_time_range(const nlohmann::json& value) {
  TimeRange range;
  return native::RecordFields(as_object(value, {"start", "end"}), "TimeRange")
      .required("start", range.start)
      .required("end", range.end)
      .finish(range);
}

std::expected<NativeCameraTrack, std::string> read_camera_track(const nlohmann::json& value) {
  const nlohmann::json object = as_object(value, {"screen_path", "camera_path", "width", "height", "hidden"});
  NativeCameraTrack track;
  native::RecordFields fields(object, "NativeCameraTrack");
  fields.required("screen_path", track.screen_path)
      .required("camera_path", track.camera_path)
      .required("width", track.width)
      .required("height", track.height);
  if (auto fault = fields.fault()) return std::unexpected(*fault);
  // A missing key is accepted, but a null is a fault, since read_list takes only arrays.
  if (auto hidden = object.find("hidden"); hidden != object.end()) {
    if (auto fault = read_list(*hidden, track.hidden, read_time_range)) return std::unexpected(*fault + " at `hidden`");
  }
  return track;
}

}  // namespace

std::expected<CaptureStopResult, std::string> read_capture_stop_result(const nlohmann::json& value) {
  // These names are the array layout, so their order must match the engine's; a name put in the
  // middle would shift every value after it.
  const nlohmann::json object =
      as_object(value, {"output_path", "duration_seconds", "width", "height", "fps", "codec", "file_size",
                        "has_system_audio", "has_microphone", "frames_written", "frames_dropped", "camera_track"});
  CaptureStopResult result;
  native::RecordFields fields(object, "CaptureStopResult");
  fields.required("output_path", result.output_path)
      .required("duration_seconds", result.duration_seconds)
      .required("width", result.width)
      .required("height", result.height)
      .required("fps", result.fps)
      .required("codec", result.codec)
      .required("file_size", result.file_size)
      .defaulted("has_system_audio", result.has_system_audio)
      .defaulted("has_microphone", result.has_microphone)
      .defaulted("frames_written", result.frames_written)
      .defaulted("frames_dropped", result.frames_dropped);
  if (auto fault = fields.fault()) return std::unexpected(*fault);
  // Absent and null both mean no camera track. A fault in its hidden list names the list first and
  // camera_track after it.
  if (auto camera = object.find("camera_track"); camera != object.end() && !camera->is_null()) {
    auto track = read_camera_track(*camera);
    if (!track) return std::unexpected(track.error() + " at `camera_track`");
    result.camera_track = std::move(*track);
  }
  return result;
}

runtime::Task<AppResult<RecorderSnapshot>> stop(CoreRef core) {
  log::stop_mark("stop asked");
  auto operation = co_await core->recorder->operation_lock().lock();

  // The state changes only after both tests pass, so a refusal leaves the session as it was. The
  // id is copied out because the session is not held across the waits below.
  auto session_id = core->recorder->with_session([](Session& s) -> AppResult<std::string> {
    auto next = transition(s.state, RecorderEvent::Stop);
    if (!next) return std::unexpected(next.error());
    if (!s.session_id) return std::unexpected(AppError::make(AppErrorCode::InvalidState, "No recording is active."));
    s.state = *next;
    return *s.session_id;
  });
  if (!session_id) co_return std::unexpected(std::move(session_id.error()));

  (void)journal_update_state(*core->db, *session_id, "stopping", std::nullopt);
  emit_recorder_state(*core);

  log::stop_mark("stopping");
  auto result = co_await native::native_call_as<CaptureStopResult>(core->native, "stop_capture",
                                                                   nlohmann::json::object(), read_capture_stop_result);
  log::stop_mark("capture stopped");
  // The engine has no session (nor the result of an interrupted one): what the file holds counts.
  if (!result && result.error().code == AppErrorCode::InvalidState) result = co_await probe_capture(core);

  // Done for success and failure alike. The exchange clears the flag in the same step, so a second
  // path does not restore the icons again.
  if (core->recorder->desktop_icons_hidden.exchange(false)) co_await show_desktop_icons(core);
  co_await hide_teleprompter(core);
  log::stop_mark("desktop restored");

  // A result from the probe counts like one from the engine, so a file the engine had no session
  // for can still be finished.
  if (result) co_return co_await finish_session(core, *session_id, std::move(*result), std::nullopt);
  // A stop for a full disk that could not write the end tells how long the kept capture is.
  std::optional<double> kept;
  // A failed probe leaves the length empty, and the session then fails without one.
  if (ended_by_full_disk(*core)) {
    if (auto probed = co_await probe_capture(core)) kept = probed->duration_seconds;
  }
  // The original error has been moved into fail_session, so the caller gets the one it hands back.
  AppError error = fail_session(core, *session_id, std::move(result.error()), kept);
  co_await sync_capture_panel(core);
  co_return std::unexpected(std::move(error));
}

}  // namespace kovane::recorder
