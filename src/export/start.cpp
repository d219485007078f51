/*
 * Takes one export request from raw input to a launched job. start runs its checks in turn, and
 * later steps rest on what earlier ones worked out: the trim gives the exported duration, which
 * limits a GIF and feeds the size target, and the preset and container give the extension the
 * output path must carry. The edits are moved from step to step and end up in the launch, so each
 * step has to use the latest holder.
 */
#include "export/start.h"

#include <cmath>

#include <fmt/format.h>

#include "core/unicode_text.h"
#include "database/recording.h"
#include "export/background_probe.h"
#include "export/launch.h"
#include "export/music_probe.h"
#include "export/size_target.h"
#include "filesystem/file_names.h"
#include "filesystem/output_paths.h"
#include "filesystem/regular_file.h"
#include "keystrokes/bake.h"
#include "keystrokes/track.h"
#include "presets/style_checks.h"
#include "settings/validation.h"
#include "video/edit_checks.h"
#include "video/edit_timing.h"

namespace kovane::exports {
namespace {

namespace fs = std::filesystem;

constexpr double kLongestGif = 120.5;

AppError refuse(std::string message) {
  return AppError::invalid_request(std::move(message));
}

AppError bad_location(std::string message) {
  return AppError::make(AppErrorCode::InvalidPath, std::move(message));
}

bool has_audio_fades(const video::VideoEdits& edits) {
  return edits.fades.has_value();
}

}  // namespace

bool edits_need_reencode(const video::VideoEdits& e) {
  // Captions that are not burnt in leave the picture alone, so a copy can still be exported with
  // subtitle files beside it.
  const bool burnt_captions = e.captions && e.captions->burn_in && !e.captions->segments.empty();
  // Speed and volume are compared with a tolerance, so that a rounding error does not rule out a
  // copy: a speed of 1.0000005 counts as 1 and a volume of 0.9995 as full. A cursor counts only
  // when it is to be drawn.
  return e.crop || !e.titles.empty() || e.frame || !e.zooms.empty() || (e.cursor && e.cursor->draw) ||
         !e.speed_regions.empty() || !e.regions.empty() || e.camera || has_audio_fades(e) || e.music ||
         std::abs(e.speed - 1) > 0.000001 || e.volume < 0.999 || burnt_captions;
}

std::string_view output_extension(ExportPreset preset, settings::ContainerFormat container) {
  switch (preset) {
    case ExportPreset::AudioOnly: return "m4a";
    case ExportPreset::Gif: return "gif";
    case ExportPreset::Prores4444: return "mov";
    // The presets above fix their own file type whatever the container; the rest, Passthrough
    // among them, follow the request's container.
    default: return container == settings::ContainerFormat::Mov ? "mov" : "mp4";
  }
}

std::string title_of(const fs::path& output, std::string_view fallback) {
  // Only the last extension is dropped: "Talk.v2.mp4" gives "Talk.v2".
  const std::string stem = output.stem().string();
  return stem.empty() ? std::string(fallback) : stem;
}

AppResult<std::optional<SubtitlePlan>> check_subtitles(const video::VideoEdits& edits, bool srt, bool vtt,
                                                       ExportPreset preset, double start, double end) {
  // Comes before the preset check, so that a GIF or an export without captions is refused only
  // when a subtitle file was asked for.
  if (!srt && !vtt) return std::optional<SubtitlePlan>();
  if (preset == ExportPreset::Gif) {
    return std::unexpected(refuse(
        "A GIF has no sound, so it gets no subtitle file. Choose another format, or turn the subtitle file off."));
  }
  if (!edits.captions) {
    return std::unexpected(
        refuse("There are no captions to save as a subtitle file. Make captions in the Captions tab first."));
  }
  // Captions carry the recording's times. Cuts, speed regions and the overall speed all shift
  // them, so the map needs all of these along with the trim's window.
  const auto map = video::output_time_map(edits.cuts, edits.speed_regions, start, end, edits.speed);
  return std::optional<SubtitlePlan>(
      SubtitlePlan{video::map_captions_to_output(edits.captions->segments, map, 0), srt, vtt});
}

AppResult<fs::path> check_output_path(std::string_view text, std::string_view extension) {
  const std::string trimmed = text::trim_white_space(text);
  if (trimmed.empty() || trimmed.front() != '/')
    return std::unexpected(bad_location("Choose a valid export location."));
  const fs::path path(trimmed);
  // Such parts are refused, not resolved, so the folder checked below is the one the user wrote.
  for (const auto& part : path) {
    if (part == "." || part == "..") return std::unexpected(bad_location("Choose a valid export location."));
  }
  // The root directory is its own parent, which is how "/" is caught here.
  if (!path.has_parent_path() || path.parent_path() == path) {
    return std::unexpected(bad_location("Choose a valid export location."));
  }
  const fs::path folder = path.parent_path();
  auto valid = settings::validate_folder(folder.string());
  if (!valid) return std::unexpected(valid.error());
  std::error_code ec;
  // The error code overload reports a folder that can't be examined as not a directory instead of
  // throwing.
  if (!fs::is_directory(folder, ec)) return std::unexpected(bad_location("The export folder doesn't exist."));
  const std::string name = path.filename().string();
  // A path that ends in a slash, such as "/exports/", gets this far with an empty file name.
  if (name.empty() || !text::is_valid_utf8(name)) return std::unexpected(bad_location("Choose a valid file name."));
  const std::string wanted_extension = path.extension().string();
  const auto same = [&](std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
      // std::tolower is undefined for a negative char, hence the casts. Ignoring case lets
      // "Talk.MP4" pass for "mp4".
      if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) {
        return false;
      }
    }
    return true;
  };
  // path.extension() includes the dot, so a size below 2 means no extension or a bare dot. Testing
  // it first also keeps substr(1) within the string.
  if (wanted_extension.size() < 2 || !same(std::string_view(wanted_extension).substr(1), extension)) {
    return std::unexpected(bad_location(fmt::format("The file name must end in .{}.", extension)));
  }
  const std::string stem = path.stem().string();
  // A typed name that sanitizing would change is refused, so the user's file is not quietly saved
  // under another name.
  if (filesystem::sanitize_file_name(stem) != stem) {
    return std::unexpected(bad_location("The file name contains characters that can't be used."));
  }
  const fs::path result = folder / name;
  // symlink_status looks at the link itself, so a link whose target is gone still counts as a name
  // in use.
  if (fs::exists(fs::symlink_status(result, ec))) {
    return std::unexpected(bad_location("A file with that name already exists."));
  }
  return result;
}

AppResult<fs::path> default_output_path(const database::Recording& recording, ExportPreset preset,
                                        std::string_view extension, const filesystem::NameTaken& taken) {
  const fs::path file(recording.file_path);
  if (!file.has_parent_path()) return std::unexpected(bad_location("Invalid recording location."));
  const std::string_view label = preset == ExportPreset::Gif         ? "GIF"
                                 : preset == ExportPreset::AudioOnly ? "Audio"
                                                                     : "Edited";
  // Sanitized as a whole, because the title is free text and may hold characters a file name
  // can't. unique_output_path then works from the cleaned stem.
  const std::string stem = filesystem::sanitize_file_name(fmt::format("{} ({})", recording.title, label));
  return filesystem::unique_output_path(file.parent_path(), stem, extension, taken);
}

runtime::Task<AppResult<ExportJob>> start(CoreRef core, ExportRequest request) {
  // 1-2. The recording, its library file brought up to date for a copy.
  auto recording = database::recording_by_id(*core->db, request.recording_id);
  if (!recording) co_return std::unexpected(recording.error());
  const bool passthrough = request.preset == ExportPreset::Passthrough;
  // A copy takes the library file as it stands, so that file must be baked first. The row is read
  // again afterwards because the one read before the wait may no longer match.
  if (passthrough) {
    if (auto baked = co_await keystrokes::bake::ensure_baked(core, request.recording_id); !baked) {
      co_return std::unexpected(baked.error());
    }
    recording = database::recording_by_id(*core->db, request.recording_id);
    if (!recording) co_return std::unexpected(recording.error());
  }
  // 3. The input.
  const std::string input = passthrough ? recording->file_path : recording->edit_file_path;
  if (!filesystem::is_regular_file(input)) {
    co_return std::unexpected(AppError::make(AppErrorCode::NotFound, "The original recording file is missing."));
  }
  // 4.
  if (request.preset == ExportPreset::AudioOnly && request.mute) {
    co_return std::unexpected(refuse("Audio can't be extracted from a muted export."));
  }
  // 5-6. The trim and the edit document.
  auto checked = video::check_export_edits(std::move(request.edits), recording->duration, request.trim_start_seconds,
                                           request.trim_end_seconds, video::OpenEnd::AtLeastHalfSecondAfterStart);
  if (!checked) co_return std::unexpected(checked.error());
  video::VideoEdits edits = std::move(checked->edits);
  const double start_at = checked->trim.start.value_or(0);
  const double end_at = checked->trim.end.value_or(recording->duration);
  // 7.
  if (!passthrough) edits.keystrokes = keystrokes::read_track_or_warn(*recording);
  // 8-10.
  auto camera = video::check_camera_move(edits.camera.has_value(), recording->stored_camera_track);
  if (!camera) co_return std::unexpected(camera.error());
  if (auto allowed = video::check_ondevice_features(*core, edits, request.subtitles.srt, request.subtitles.vtt);
      !allowed) {
    co_return std::unexpected(allowed.error());
  }
  auto subtitles =
      check_subtitles(edits, request.subtitles.srt, request.subtitles.vtt, request.preset, start_at, end_at);
  if (!subtitles) co_return std::unexpected(subtitles.error());
  // 11.
  const double exported = video::exported_duration(edits, start_at, end_at);
  if (request.preset == ExportPreset::Gif && exported > kLongestGif) {
    co_return std::unexpected(
        refuse("GIFs are limited to 120 seconds. Trim the recording to 120 seconds or less, then export again."));
  }
  // 12.
  std::optional<ExportTargetPlan> plan;
  if (request.target_size_mb) {
    const double mb = *request.target_size_mb;
    // NaN would slip through both comparisons, so std::isfinite has to be asked as well. Both 1
    // and 4096 are allowed.
    if (!std::isfinite(mb) || mb < 1 || mb > 4096) {
      co_return std::unexpected(refuse("A target size must be between 1 MB and 4 GB."));
    }
    if (passthrough || request.preset == ExportPreset::AudioOnly || request.preset == ExportPreset::Gif) {
      co_return std::unexpected(refuse("A target size applies to video exports only."));
    }
    // Muting silences the recording, not the music: a muted export with music still needs its
    // share of the size set aside for audio.
    const bool has_sound =
        (!request.mute && (recording->audio_enabled || recording->microphone_enabled)) || edits.music.has_value();
    plan = cap_for_preset(plan_size_target(has_sound, exported, mb), request.preset);
  }
  // 13-14.
  if (edits.music) {
    // The track is moved into the probe and put back with its resolved path. The optional still
    // counts as filled in between, so it must be assigned before anything reads it again.
    auto music = co_await media::probe_music(core, std::move(*edits.music));
    if (!music) co_return std::unexpected(music.error());
    edits.music = std::move(*music);
  }
  if (auto background = co_await media::probe_background(core, edits.frame); !background) {
    co_return std::unexpected(background.error());
  }
  // 15-16.
  if (auto format = presets::check_export_format(edits.frame, request.preset, request.container,
                                                 request.target_size_mb.has_value());
      !format) {
    co_return std::unexpected(format.error());
  }
  if (passthrough) {
    // edits_need_reencode is true for fades and music as well, so they are tested first to give
    // the user the sentence that names them.
    if (edits.fades || edits.music) {
      co_return std::unexpected(refuse(
          "Original quality keeps the sound as recorded, so it can't fade it or add music. Choose another quality."));
    }
    if (edits_need_reencode(edits)) {
      co_return std::unexpected(
          refuse("Original quality keeps the recording's encoding, so it can't apply crop, "
                 "speed, volume or titles. Choose another quality."));
    }
  }
  // Needed before the output is chosen: a typed name has to end in it, and a default name is built
  // with it.
  const std::string_view extension = output_extension(request.preset, request.container);
  // 17-18.
  auto output = request.output_path
                    ? check_output_path(*request.output_path, extension)
                    : default_output_path(*recording, request.preset, extension, database::held_by_library(*core->db));
  if (!output) co_return std::unexpected(output.error());
  // A named file the library already has a row for (its file deleted or moved outside the program)
  // could not be added to the library at the export's end, after all of its work.
  if (request.output_path && database::library_holds_file(*core->db, *output)) {
    co_return std::unexpected(bad_location("A recording in the library already uses that file name."));
  }
  const bool gif = request.preset == ExportPreset::Gif;
  // completion and internal keep their defaults, so this job is announced and has no completion to
  // call. The edits are moved from here on, while output is only copied because the title is read
  // from it too.
  ExportLaunch launching{
      .trim_start_seconds = checked->trim.start,
      .trim_end_seconds = checked->trim.end,
      .edits = std::move(edits),
      .recording_id = recording->id,
      .title = title_of(*output, recording->title),
      .input_path = input,
      .output_path = *output,
      .cursor_track_path = recording->cursor_track_path,
      .camera_track = recording->stored_camera_track,
      .subtitles = std::move(*subtitles),
      .container = request.container,
      .mute = request.mute,
      .preset = request.preset,
      .gif_fps = gif_fps_setting(gif, *core),
      .gif_max_width = gif_max_width_setting(gif, *core),
  };
  // Without a plan the target stays empty; calling size_target_to_value regardless would fill it
  // with a JSON null.
  if (plan) launching.target = size_target_to_value(plan);
  // 19.
  co_return co_await launch(core, std::move(launching));
}

}  // namespace kovane::exports
