#include "projects/project_export.h"

#include <cmath>
#include <filesystem>
#include <set>

#include <fmt/format.h>

#include "commands/command.h"
#include "database/projects.h"
#include "database/recording.h"
#include "database/transcripts.h"
#include "export/background_probe.h"
#include "export/frame.h"
#include "export/launch.h"
#include "export/music_probe.h"
#include "export/size_target.h"
#include "export/start.h"
#include "export/working_folders.h"
#include "filesystem/chosen_media.h"
#include "filesystem/file_names.h"
#include "filesystem/output_paths.h"
#include "keystrokes/track.h"
#include "logging/log.h"
#include "platform/host.h"
#include "platform/native/invoker.h"
#include "platform/native/media.h"
#include "presets/style_checks.h"
#include "projects/project.h"
#include "settings/settings_store.h"
#include "video/edit_checks.h"
#include "video/edit_timing.h"
#include "video/edits_writer.h"
#include "video/member_checks.h"

namespace kovane::projects {
namespace {

namespace fs = std::filesystem;
using exports::ExportPreset;
using nlohmann::json;

AppError refuse(std::string message) {
  return AppError::invalid_request(std::move(message));
}

json optional_number(const std::optional<double>& value) {
  return value ? json(*value) : json(nullptr);
}

// The name the project shows for the still at `path` (the chosen file's own name), else the
// file's name.
std::string still_name(const ProjectDocument& document, const std::string& path) {
  for (const auto& clip : document.clips) {
    const auto* still = std::get_if<ProjectStill>(&clip);
    if (still != nullptr && still->path == path && !still->name.empty()) return still->name;
  }
  return fs::path(path).filename().string();
}

// A still the exports' reader cannot read whole is refused before anything starts, as the
// background image is, rather than exported black.
runtime::Task<AppStatus> probe_still(CoreRef core, std::string resolved, std::string name) {
  auto read = co_await native::check_picture(core->native, std::move(resolved));
  if (!read) {
    log::warn("kovane_capture_lib::export", "a still can't be read: {}", read.error().message);
    co_return std::unexpected(refuse(fmt::format("The still \u201c{}\u201d couldn't be read. Choose it again.", name)));
  }
  co_return AppStatus{};
}

// One take of the request resolved into its sequence clip; the project's running state moves on.
runtime::Task<AppStatus> resolve_take(CoreRef core, const video::ExportClipRecording& take, bool srt, bool vtt,
                                      bool first_take, ResolvedProject& project) {
  if (auto valid = commands::validate_identifier(take.recording_id); !valid) co_return std::unexpected(valid.error());
  auto recording = database::recording_by_id(*core->db, take.recording_id);
  if (!recording) {
    co_return std::unexpected(
        AppError::make(AppErrorCode::NotFound,
                       "A take in this project was deleted from the library. Remove it from the project to export."));
  }
  // The file that is checked is the file the sequence reads.
  std::error_code ec;
  if (!fs::is_regular_file(fs::status(recording->edit_file_path, ec))) {
    co_return std::unexpected(
        AppError::make(AppErrorCode::NotFound,
                       fmt::format("The file of \u201c{}\u201d is missing. Restore it, or remove it from the project.",
                                   recording->title)));
  }
  auto trim = video::resolve_trim(recording->duration, take.trim_start_seconds, take.trim_end_seconds);
  if (!trim) co_return std::unexpected(trim.error());
  const double start = trim->start.value_or(0);
  const double end = trim->end
                         ? *trim->end
                         : (std::isnan(start + 0.5) ? recording->duration : std::max(recording->duration, start + 0.5));
  const double resolved_end = trim->end.value_or(recording->duration);
  video::VideoEdits edits = take.edits;
  const std::optional<double> cut_fade =
      edits.fades && edits.fades->cut_fade > 0 ? std::optional<double>(edits.fades->cut_fade) : std::nullopt;
  if (!edits.captions && settings::current_settings(*core).on_device.captions) {
    auto transcript = database::load_transcript(*core->db, recording->id);
    if (!transcript) co_return std::unexpected(transcript.error());
    if (*transcript) {
      edits.captions = video::CaptionTrack{(*transcript)->segments, (*transcript)->style, (*transcript)->burn_in};
    }
  }
  auto valid = video::validate_edits(std::move(edits), start, end);
  if (!valid) co_return std::unexpected(valid.error());
  edits = std::move(*valid);
  edits.keystrokes = keystrokes::read_track_or_warn(*recording);
  // The fade at cuts also fades where this take meets the next, so it stays even without cuts.
  if (cut_fade) {
    if (!edits.fades) edits.fades = video::AudioFades{0, 0, 0};
    edits.fades->cut_fade = *cut_fade;
  }
  auto camera = video::check_camera_move(edits.camera.has_value(), recording->stored_camera_track);
  if (!camera) co_return std::unexpected(camera.error());
  if (auto allowed = video::check_ondevice_features(*core, edits, srt, vtt); !allowed) {
    co_return std::unexpected(allowed.error());
  }
  if (edits.captions) {
    project.has_captions = true;
    const auto map = video::output_time_map(edits.cuts, edits.speed_regions, start, resolved_end, edits.speed);
    for (auto& cue : video::map_captions_to_output(edits.captions->segments, map, project.duration)) {
      project.cues.push_back(std::move(cue));
    }
  }
  if (first_take) project.frame = edits.frame;
  edits.frame.reset();
  edits.music.reset();
  project.duration += video::exported_duration(edits, start, resolved_end);
  if (!take.mute && (recording->audio_enabled || recording->microphone_enabled)) project.has_sound = true;

  json clip{{"kind", "recording"},
            {"input_path", recording->edit_file_path},
            {"trim_start_seconds", optional_number(trim->start)},
            {"trim_end_seconds", optional_number(trim->end)},
            {"mute", take.mute},
            {"edits", video::video_edits_to_value(edits)},
            {"device_frame", recording->device_kind.has_value()},
            {"cursor_track_path", nullptr},
            {"camera_track", nullptr}};
  if (edits.cursor && edits.cursor->draw && recording->cursor_track_path) {
    clip["cursor_track_path"] = *recording->cursor_track_path;
  }
  if (*camera)
    clip["camera_track"] = {{"screen_path", (*camera)->screen_path}, {"camera_path", (*camera)->camera_path}};
  project.clips.push_back(std::move(clip));
  co_return AppStatus{};
}

}  // namespace

runtime::Task<AppResult<ResolvedProject>> resolve_export(CoreRef core, const exports::ProjectExportRequest& request) {
  auto row = database::load_project(*core->db, request.project_id);
  if (!row) co_return std::unexpected(row.error());
  if (!*row) co_return std::unexpected(AppError::not_found("The project"));
  auto stored = load_project(*core, **row);
  if (!stored) co_return std::unexpected(stored.error());
  if (request.clips.empty() || request.clips.size() > 50) {
    co_return std::unexpected(refuse("A project holds 1\u201350 clips."));
  }
  ResolvedProject project;
  project.title = stored->title;
  std::set<std::string> checked_stills;
  bool first_take = true;
  for (const auto& clip : request.clips) {
    if (const auto* still = std::get_if<video::ExportClipImage>(&clip)) {
      if (!std::isfinite(still->duration) || still->duration < 0.5 || still->duration > 60) {
        co_return std::unexpected(refuse("A still is shown for 0.5 to 60 seconds."));
      }
      auto path = filesystem::check_chosen_media(core->paths.media_dir, still->path, "A still in this project");
      if (!path) co_return std::unexpected(path.error());
      if (checked_stills.insert(*path).second) {
        auto read = co_await probe_still(core, *path, still_name(stored->document, still->path));
        if (!read) co_return std::unexpected(read.error());
      }
      project.duration += still->duration;
      project.clips.push_back(json{{"kind", "image"},
                                   {"path", *path},
                                   {"duration", still->duration},
                                   {"fit", still->fit == video::FrameImageFit::Fit ? "fit" : "fill"}});
      continue;
    }
    const auto& take = std::get<video::ExportClipRecording>(clip);
    auto resolved =
        co_await resolve_take(core, take, request.subtitles.srt, request.subtitles.vtt, first_take, project);
    if (!resolved) co_return std::unexpected(resolved.error());
    first_take = false;
  }
  if (first_take) co_return std::unexpected(refuse("A project needs at least one recording."));
  if (auto background = co_await media::probe_background(core, project.frame); !background) {
    co_return std::unexpected(background.error());
  }
  if (request.music) {
    auto valid = video::validate_music_track(*request.music);
    if (!valid) co_return std::unexpected(valid.error());
    if (*valid) {
      auto probed = co_await media::probe_music(core, std::move(**valid));
      if (!probed) co_return std::unexpected(probed.error());
      project.music = std::move(*probed);
      project.has_sound = true;
    }
  }
  co_return project;
}

runtime::Task<AppResult<exports::ExportJob>> start_export(CoreRef core, exports::ProjectExportRequest request) {
  if (auto valid = commands::validate_identifier(request.project_id); !valid) co_return std::unexpected(valid.error());
  auto project = co_await resolve_export(core, request);
  if (!project) co_return std::unexpected(project.error());
  const ExportPreset preset = request.preset;
  if (preset == ExportPreset::Passthrough) {
    co_return std::unexpected(
        refuse("A project is always re-encoded, so it can't use Original quality. Choose another quality."));
  }
  if (preset == ExportPreset::Gif && project->duration > 120.5) {
    co_return std::unexpected(refuse("GIFs are limited to 120 seconds. Shorten the project, then export again."));
  }
  if (preset == ExportPreset::AudioOnly && !project->has_sound) {
    co_return std::unexpected(
        refuse("This project has no sound to export: every take is muted or silent and there is "
               "no music. Add music, or unmute a take."));
  }
  if (auto format =
          presets::check_export_format(project->frame, preset, request.container, request.target_size_mb.has_value());
      !format) {
    co_return std::unexpected(format.error());
  }
  std::optional<exports::ExportTargetPlan> plan;
  if (request.target_size_mb) {
    const double mb = *request.target_size_mb;
    if (!std::isfinite(mb) || mb < 1 || mb > 4096) {
      co_return std::unexpected(refuse("A target size must be between 1 MB and 4 GB."));
    }
    if (preset == ExportPreset::AudioOnly || preset == ExportPreset::Gif) {
      co_return std::unexpected(refuse("A target size applies to video exports only."));
    }
    plan = exports::cap_for_preset(exports::plan_size_target(project->has_sound, project->duration, mb), preset);
  }
  std::optional<exports::SubtitlePlan> subtitles;
  if (request.subtitles.srt || request.subtitles.vtt) {
    if (preset == ExportPreset::Gif) {
      co_return std::unexpected(
          refuse("A GIF has no sound, so it gets no subtitle file. Choose another format, or turn "
                 "the subtitle file off."));
    }
    if (!project->has_captions) {
      co_return std::unexpected(refuse("No take in this project has captions to save as a subtitle file."));
    }
    subtitles = exports::SubtitlePlan{project->cues, request.subtitles.srt, request.subtitles.vtt};
  }
  const std::string_view extension = exports::output_extension(preset, request.container);
  const fs::path folder = settings::current_settings(*core).storage.recordings_dir;
  if (auto made = filesystem::create_output_dir(folder); !made) co_return std::unexpected(made.error());
  const std::string suffix = preset == ExportPreset::AudioOnly ? " (Audio)"
                             : preset == ExportPreset::Gif     ? " (GIF)"
                                                               : "";
  const fs::path output = filesystem::unique_output_path(
      folder, filesystem::sanitize_file_name(project->title + suffix), extension, database::held_by_library(*core->db));
  if (core->host) core->host->allow_media_path(folder.string());

  const bool gif = preset == ExportPreset::Gif;
  const auto gif_fps = exports::gif_fps_setting(gif, *core);
  const auto gif_width = exports::gif_max_width_setting(gif, *core);
  json params{
      {"output_path", output.string()},
      {"container",
       preset == ExportPreset::Prores4444 || request.container == settings::ContainerFormat::Mov ? "mov" : "mp4"},
      {"preset", std::string(exports::wire_name(preset))},
      {"clips", project->clips},
      {"frame", video::frame_style_to_value(project->frame)},
      {"music", video::music_track_to_value(project->music)},
      {"gif_fps", gif_fps ? json(*gif_fps) : json(nullptr)},
      {"gif_max_width", gif_width ? json(*gif_width) : json(nullptr)},
      {"target", exports::size_target_to_value(plan)}};
  exports::remember_working_folder(*core, folder);
  exports::ExportJob job = exports::new_job(request.project_id, output, preset);
  const exports::ExportJob first = job;
  params["job_id"] = job.id;
  exports::insert_and_announce(*core, exports::ExportJobEntry{.job = std::move(job),
                                                              .title = exports::title_of(output, project->title),
                                                              .subtitles = std::move(subtitles)});
  auto started = co_await native::native_call(core->native, "export_sequence", std::move(params));
  if (!started) co_return std::unexpected(exports::remove_failed_start(*core, first.id, std::move(started.error())));
  co_return first;
}

runtime::Task<AppResult<std::string>> export_frame(CoreRef core, exports::ProjectExportRequest request,
                                                   double at_seconds) {
  if (auto valid = commands::validate_identifier(request.project_id); !valid) co_return std::unexpected(valid.error());
  auto project = co_await resolve_export(core, request);
  if (!project) co_return std::unexpected(project.error());
  if (!std::isfinite(at_seconds) || at_seconds < 0 || !(at_seconds < project->duration)) {
    co_return std::unexpected(refuse("Move the playhead inside the project to export a frame."));
  }
  const fs::path folder = settings::current_settings(*core).storage.recordings_dir;
  if (auto made = filesystem::create_output_dir(folder); !made) co_return std::unexpected(made.error());
  const std::string stem = filesystem::sanitize_file_name(
      fmt::format("{} (Frame {})", project->title, exports::frame_time_label(at_seconds)));
  const fs::path output = filesystem::unique_output_path(folder, stem, "png");
  json params{{"output_path", output.string()},
              {"clips", project->clips},
              {"frame", video::frame_style_to_value(project->frame)},
              {"at_seconds", at_seconds}};
  auto written = co_await native::native_call(core->native, "export_sequence_frame", std::move(params));
  if (!written) co_return std::unexpected(exports::as_export_failure(std::move(written.error())));
  co_return output.string();
}

}  // namespace kovane::projects
