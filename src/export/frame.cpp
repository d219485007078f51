/*
 * Renders one moment of a recording to a PNG file and answers with its path. export_frame() checks
 * the source file, the edits, the background, the playhead and the camera before it picks a name
 * and asks the native layer to draw, so a refused request never gets as far as the render. The
 * playhead is held against the window and cuts of the checked edits, not those of the request.
 */
#include "export/frame.h"
#include "export/launch.h"

#include <algorithm>
#include <cmath>
#include <filesystem>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "database/recording.h"
#include "export/background_probe.h"
#include "filesystem/file_names.h"
#include "filesystem/output_paths.h"
#include "keystrokes/track.h"
#include "platform/native/invoker.h"
#include "video/edit_checks.h"
#include "video/edit_timing.h"
#include "video/edits_writer.h"

namespace kovane::exports {

AppResult<double> check_frame_time(const std::vector<video::TimeRange>& cuts, double time, double start, double end) {
  // Finiteness is tested on its own because NaN fails both comparisons and would pass. The
  // millionth of a second on each side lets rounding errors through.
  if (!std::isfinite(time) || time < start - 0.000001 || time > end + 0.000001) {
    return std::unexpected(AppError::invalid_request("Move the playhead inside the trimmed range to export a frame."));
  }
  for (const auto& cut : cuts) {
    // A cut holds its start but not its end: with a cut from 2 to 4, 2 is refused and 4 is kept.
    if (cut.start <= time && time < cut.end) {
      return std::unexpected(
          AppError::invalid_request("That moment is deleted. Move the playhead to a part that's kept."));
    }
  }
  // In a range from 0 to 10, a time of 10 becomes 9.99. The inner max covers a range shorter than
  // a hundredth: from 5 to 5.005 the upper bound is 5, not 4.995, since std::clamp is undefined
  // when its bounds are crossed.
  return std::clamp(time, start, std::max(start, end - 0.01));
}

std::string frame_time_label(double seconds) {
  const double minutes = std::floor(seconds / 60);
  // The test keeps a negative value out of the unsigned cast. Minutes are not split into hours:
  // 3725 s gives "62m05.0s".
  const auto whole = minutes > 0 ? static_cast<std::uint64_t>(minutes) : std::uint64_t{0};
  return fmt::format("{:02}m{:04.1f}s", whole, std::fmod(seconds, 60));
}

runtime::Task<AppResult<std::string>> export_frame(CoreRef core, ExportRequest request, double at_seconds) {
  auto recording = database::recording_by_id(*core->db, request.recording_id);
  if (!recording) co_return std::unexpected(recording.error());
  std::error_code ec;
  // This is the file the render reads; the picture's folder comes from `file_path` below. With
  // `ec`, a missing file gives a status instead of an exception.
  if (!std::filesystem::is_regular_file(std::filesystem::status(recording->edit_file_path, ec))) {
    co_return std::unexpected(AppError::make(AppErrorCode::NotFound, "The original recording file is missing."));
  }
  auto checked = video::check_export_edits(std::move(request.edits), recording->duration, request.trim_start_seconds,
                                           request.trim_end_seconds, video::OpenEnd::AtLeastHalfSecond);
  if (!checked) co_return std::unexpected(checked.error());
  video::VideoEdits edits = std::move(checked->edits);
  // Replaces whatever the request carried, so the labels come from the recording's own track.
  edits.keystrokes = keystrokes::read_track_or_warn(*recording);
  if (auto background = co_await media::probe_background(core, edits.frame); !background) {
    co_return std::unexpected(background.error());
  }
  if (auto allowed = video::check_ondevice_features(*core, edits, false, false); !allowed) {
    co_return std::unexpected(allowed.error());
  }
  auto t = check_frame_time(edits.cuts, at_seconds, checked->window_start, checked->window_end);
  if (!t) co_return std::unexpected(t.error());
  auto camera = video::check_camera_move(edits.camera.has_value(), recording->stored_camera_track);
  if (!camera) co_return std::unexpected(camera.error());
  const std::filesystem::path file(recording->file_path);
  if (!file.has_parent_path()) {
    co_return std::unexpected(AppError::make(AppErrorCode::InvalidPath, "Invalid recording location."));
  }
  const std::string stem =
      filesystem::sanitize_file_name(fmt::format("{} (Frame {})", recording->title, frame_time_label(*t)));
  const std::filesystem::path output = filesystem::unique_output_path(file.parent_path(), stem, "png");

  // Both track keys start as null and are filled in below only when there is a track to use, so
  // they are present either way.
  nlohmann::json params{
      {"input_path", recording->edit_file_path},
      {"output_path", output.string()},
      {"trim_start_seconds", checked->trim.start ? nlohmann::json(*checked->trim.start) : nlohmann::json(nullptr)},
      {"trim_end_seconds", checked->trim.end ? nlohmann::json(*checked->trim.end) : nlohmann::json(nullptr)},
      {"at_seconds", *t},
      {"cursor_track_path", nullptr},
      {"camera_track", nullptr},
  };
  if (edits.cursor && edits.cursor->draw && recording->cursor_track_path) {
    params["cursor_track_path"] = *recording->cursor_track_path;
  }
  if (*camera)
    params["camera_track"] = {{"screen_path", (*camera)->screen_path}, {"camera_path", (*camera)->camera_path}};
  params["edits"] = video::video_edits_to_value(edits);
  auto written = co_await native::native_call(core->native, "export_frame", std::move(params));
  if (!written) co_return std::unexpected(exports::as_export_failure(std::move(written.error())));
  co_return output.string();
}

}  // namespace kovane::exports
