#include "keystrokes/rebuild.h"

#include <algorithm>
#include <cctype>
#include <optional>

#include "core/events.h"
#include "core/recording_locks.h"
#include "database/recording_changes.h"
#include "export/internal_export.h"
#include "filesystem/file_size.h"
#include "filesystem/file_writes.h"
#include "filesystem/regular_file.h"
#include "filesystem/temp_dir.h"
#include "keystrokes/track.h"
#include "keystrokes/webcam_layout.h"
#include "logging/log.h"
#include "motion/plan.h"
#include "video/edit_checks.h"
#include "video/edits_writer.h"

namespace kovane::keystrokes::bake {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kTarget = "kovane_capture_lib::keystrokes::bake";

void remove_quietly(const fs::path& path) {
  std::error_code ignored;
  fs::remove(path, ignored);
}

// Only an mp4 file keeps the mp4 container; the extension's case does not matter.
bool has_mp4_extension(const fs::path& path) {
  std::string ext = path.extension().string();
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
  return ext == ".mp4";
}

fs::path clean_capture_path(const Core& core, std::string_view recording_id, const std::string& ext) {
  return core.paths.clean_captures_dir / (std::string(recording_id) + "." + ext);
}

// The labels agree when neither side has any, or both hide the same ids in the same order.
bool labels_agree(const std::optional<ExportKeystrokes>& wanted,
                  const std::optional<std::vector<std::uint32_t>>& drawn) {
  if (!wanted) return !drawn;
  return drawn && *drawn == wanted->hidden;
}

// The row of a library file that is the capture itself: no clean capture, zooms or labels drawn.
database::RebuiltFile as_captured(const fs::path& library_file) {
  return database::RebuiltFile{.file_size = filesystem::size_or_zero(library_file)};
}

void mark_as_captured(database::Recording& recording) {
  recording.raw_file_path.reset();
  recording.zoomed = false;
  recording.baked_zooms.reset();
  if (recording.keystroke_track) recording.keystroke_track->baked.reset();
}

// Keeps the library file aside as the clean capture, by hard link or else by copy; never over a
// file already at `target`.
AppResult<fs::path> keep_clean_capture(const fs::path& library_file, const fs::path& target) {
  std::error_code ec;
  fs::create_hard_link(library_file, target, ec);
  if (!ec) return target;
  if (ec == std::errc::file_exists) return std::unexpected(app_error_from_io(ec));
  ec.clear();
  fs::copy_file(library_file, target, fs::copy_options::none, ec);
  if (ec) {
    if (ec != std::errc::file_exists) remove_quietly(target);
    return std::unexpected(app_error_from_io(ec));
  }
  return target;
}

runtime::Task<void> rebuild_task(CoreRef core, std::string recording_id) {
  auto rebuilt = co_await rebuild_library_file(core, recording_id, RebuildZooms::Keep);
  if (!rebuilt) {
    log::warn(kTarget, "library file rebuild failed for {}: {}", recording_id, display_name(rebuilt.error().code));
    co_return;
  }
  if (!*rebuilt) emit_app_event(*core, "library://changed", nlohmann::json{{"kind", "recordings"}});
}

}  // namespace

runtime::Task<AppResult<bool>> rebuild_library_file(CoreRef core, std::string recording_id, RebuildZooms zooms_wanted) {
  auto held = co_await core->recording_locks->lock(recording_id);
  co_return co_await rebuild_while_locked(std::move(core), std::move(recording_id), zooms_wanted);
}

runtime::Task<AppResult<bool>> rebuild_while_locked(CoreRef core, std::string recording_id, RebuildZooms zooms_wanted) {
  auto recording = database::recording_by_id(*core->db, recording_id);
  if (!recording) co_return std::unexpected(recording.error());
  database::Db& db = *core->db;

  const std::optional<ExportKeystrokes> wanted = read_track_or_warn(*recording);
  // A library file that is gone has nothing to bring up to date.
  if (!filesystem::is_regular_file(recording->file_path)) co_return true;
  if (recording->raw_file_path && !filesystem::is_regular_file(*recording->raw_file_path)) {
    // The clean capture went back in place but the row could not say so: the library file is the
    // capture again. Recorded now, so that hand-outs are not refused for ever.
    log::warn(kTarget, "the clean capture of {} is gone: its library file counts as restored", recording_id);
    if (auto fixed = database::record_rebuild(db, recording_id, as_captured(recording->file_path)); !fixed) {
      co_return std::unexpected(fixed.error());
    }
    mark_as_captured(*recording);
  }

  const std::optional<std::vector<std::uint32_t>> drawn =
      recording->keystroke_track ? recording->keystroke_track->baked : std::nullopt;
  const bool target_zoom = zooms_wanted == RebuildZooms::Keep ? recording->zoomed : zooms_wanted == RebuildZooms::Add;
  if (labels_agree(wanted, drawn) && recording->zoomed == target_zoom) co_return true;

  const bool mp4 = has_mp4_extension(recording->raw_file_path.value_or(recording->file_path));
  const std::string ext = mp4 ? "mp4" : "mov";
  // The clean capture: the row's, else one kept for this recording by a run whose row update never
  // happened (adopted, never replaced), else the library file itself, kept aside after the render.
  std::optional<fs::path> clean = recording->raw_file_path;
  if (!clean && filesystem::is_regular_file(clean_capture_path(*core, recording_id, ext))) {
    clean = clean_capture_path(*core, recording_id, ext);
    log::info(kTarget, "the clean capture kept for {} is taken up again", recording_id);
  }
  const fs::path source = clean.value_or(recording->file_path);
  if (!filesystem::is_regular_file(source))
    co_return std::unexpected(AppError::not_found("The capture without key labels"));

  std::vector<database::ZoomSegment> zooms;
  if (target_zoom) {
    auto planned = zooms_for_rebuild(*core, *recording);
    if (!planned) co_return std::unexpected(planned.error());
    zooms = std::move(*planned);
  }

  if (zooms.empty() && !wanted) {
    // Nothing left to draw: the clean capture goes back as the library file.
    if (clean) {
      if (auto restored = restore_capture(*clean, recording->file_path); !restored) {
        co_return std::unexpected(restored.error());
      }
    }
    if (auto recorded = database::record_rebuild(db, recording_id, as_captured(recording->file_path)); !recorded) {
      co_return std::unexpected(recorded.error());
    }
    co_return false;
  }

  video::VideoEdits edits;
  edits.zooms = zooms;
  edits.keystrokes = wanted;
  const fs::path library_file = recording->file_path;
  // The render goes into a hidden folder of its own beside the library file (the swap is then a
  // rename within one volume), so no file of the user's is ever written over or deleted.
  auto workspace = filesystem::make_working_dir_beside(library_file);
  if (!workspace) co_return std::unexpected(workspace.error());
  const filesystem::TempDirGuard workspace_guard(*workspace);
  const fs::path render = *workspace / (library_file.stem().string() + ".polishing." + ext);
  exports::InternalExport request{
      .input_path = source.string(),
      .output_path = render.string(),
      .container = mp4 ? settings::ContainerFormat::Mp4 : settings::ContainerFormat::Mov,
      .preset = exports::ExportPreset::HighQuality,
  };
  if (!zooms.empty() && recording->camera_track) {
    const database::CameraTrack& camera = *recording->camera_track;
    edits.camera = camera_edits_from_track(camera, recording->width, recording->height);
    request.camera_screen_path = camera.screen_path;
    request.camera_path = camera.camera_path;
  }
  request.edits = std::move(edits);
  auto rendered = co_await exports::run_to_completion(core, std::move(request));
  if (!rendered) {
    log::warn(kTarget, "library file rebuild failed for {}: {} {}", recording_id, display_name(rendered.error().code),
              rendered.error().message);
    co_return std::unexpected(rendered.error());
  }

  std::optional<fs::path> kept_here;
  if (!clean) {
    auto kept = keep_clean_capture(library_file, clean_capture_path(*core, recording_id, ext));
    if (!kept) co_return std::unexpected(kept.error());
    kept_here = *kept;
    clean = *kept;
  }
  std::error_code ec;
  fs::rename(render, library_file, ec);
  if (ec) {
    if (kept_here) remove_quietly(*kept_here);
    co_return std::unexpected(AppError::internal("The rendered file could not be put in place: " + ec.message()));
  }

  const std::uint64_t on_disk = filesystem::size_or_zero(library_file);
  database::RebuiltFile rebuilt{
      .raw_file_path = clean->string(),
      .file_size = std::max(rendered->file_size, on_disk),
      .zooms = std::move(zooms),
      .baked_labels = wanted ? std::optional(wanted->hidden) : std::nullopt,
  };
  if (auto recorded = database::record_rebuild(db, recording_id, rebuilt); !recorded) {
    // A row without a clean capture must not keep a drawn-over library file: the next rebuild
    // would draw over it again. The capture goes back; the render is given up.
    if (!recording->raw_file_path) {
      if (auto undone = restore_capture(*clean, library_file); !undone) {
        log::error(kTarget, "the capture of {} could not be put back after a failed update: {}", recording_id,
                   display_name(undone.error().code));
      }
    }
    co_return std::unexpected(recorded.error());
  }
  log::info(kTarget, "library file for {} rebuilt from the clean capture", recording_id);
  co_return false;
}

void spawn_rebuild(CoreRef core, std::string recording_id) {
  runtime::spawn(rebuild_task(std::move(core), std::move(recording_id)));
}

AppResult<std::vector<database::ZoomSegment>> zooms_for_rebuild(const Core& core,
                                                                const database::Recording& recording) {
  if (recording.baked_zooms) return *recording.baked_zooms;
  auto planned = motion::plan_zooms(core, recording.id);
  if (!planned) return std::unexpected(planned.error());
  auto checked = video::validate_zooms(std::move(planned->zooms), 0, recording.duration);
  if (!checked) return std::vector<database::ZoomSegment>{};
  return std::move(*checked);
}

AppStatus restore_capture(const fs::path& from, const fs::path& to) {
  std::error_code ec;
  if (fs::equivalent(from, to, ec)) {
    // Two names of one file: renaming would leave both; the spare name goes.
    if (!fs::remove(from, ec)) return std::unexpected(app_error_from_io(ec));
    return {};
  }
  ec.clear();
  fs::rename(from, to, ec);
  if (!ec) return {};
  if (ec != std::errc::cross_device_link) return std::unexpected(app_error_from_io(ec));
  // Across volumes the copy is made under a new hidden name beside `to` and renamed over it.
  const fs::path temporary = filesystem::working_file_beside(to);
  ec.clear();
  fs::copy_file(from, temporary, fs::copy_options::none, ec);
  if (ec) {
    if (ec != std::errc::file_exists) remove_quietly(temporary);
    return std::unexpected(app_error_from_io(ec));
  }
  fs::rename(temporary, to, ec);
  if (ec) {
    remove_quietly(temporary);
    return std::unexpected(app_error_from_io(ec));
  }
  if (!fs::remove(from, ec) && ec) return std::unexpected(app_error_from_io(ec));
  return {};
}

}  // namespace kovane::keystrokes::bake
