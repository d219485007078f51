#include "keystrokes/rebuild.h"

#include <algorithm>
#include <optional>

#include "core/events.h"
#include "core/recording_locks.h"
#include "database/recording_changes.h"
#include "export/internal_export.h"
#include "filesystem/file_size.h"
#include "keystrokes/track.h"
#include "logging/log.h"
#include "video/edits_writer.h"

namespace kovane::keystrokes::bake {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kTarget = "kovane_capture_lib::keystrokes::bake";

bool is_regular(const fs::path& path) {
  std::error_code ec;
  return fs::is_regular_file(path, ec);
}

void remove_quietly(const fs::path& path) {
  std::error_code ignored;
  fs::remove(path, ignored);
}

// `path` with its extension replaced by `extension` ("Talk.mp4" -> "Talk.polishing.mp4").
fs::path with_extension(fs::path path, const std::string& extension) {
  return path.replace_extension(extension);
}

// The labels agree when neither side has any, or both hide the same ids in the same order.
bool labels_agree(const std::optional<ExportKeystrokes>& wanted,
                  const std::optional<std::vector<std::uint32_t>>& drawn) {
  if (!wanted) return !drawn;
  return drawn && *drawn == wanted->hidden;
}

// Keeps the library file aside as the clean capture, by hard link or else by copy.
AppResult<fs::path> keep_clean_capture(const Core& core, const database::Recording& recording, const std::string& ext) {
  const fs::path target = core.paths.clean_captures_dir / (recording.id + "." + ext);
  remove_quietly(target);
  std::error_code ec;
  fs::create_hard_link(recording.file_path, target, ec);
  if (!ec) return target;
  ec.clear();
  fs::copy_file(recording.file_path, target, fs::copy_options::overwrite_existing, ec);
  if (ec) {
    remove_quietly(target);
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
  auto recording = database::recording_by_id(*core->db, recording_id);
  if (!recording) co_return std::unexpected(recording.error());

  const std::optional<ExportKeystrokes> wanted = read_track_or_warn(*recording);
  const std::optional<std::vector<std::uint32_t>> drawn =
      recording->keystroke_track ? recording->keystroke_track->baked : std::nullopt;
  const bool target_zoom = zooms_wanted == RebuildZooms::Keep ? recording->zoomed : zooms_wanted == RebuildZooms::Add;

  // A library file that is gone has nothing to bring up to date.
  if (!is_regular(recording->file_path)) co_return true;
  if (labels_agree(wanted, drawn) && recording->zoomed == target_zoom) co_return true;

  const fs::path source = recording->raw_file_path.value_or(recording->file_path);
  if (!is_regular(source)) co_return std::unexpected(AppError::not_found("The capture without key labels"));
  const bool mp4 = source.extension() == ".mp4";
  const std::string ext = mp4 ? "mp4" : "mov";

  std::vector<database::ZoomSegment> zooms;
  if (target_zoom) {
    auto planned = zooms_for_rebuild(*recording);
    if (!planned) co_return std::unexpected(planned.error());
    zooms = std::move(*planned);
  }

  if (zooms.empty() && !wanted) {
    // Nothing left to draw: the clean capture goes back as the library file.
    if (recording->raw_file_path) {
      if (auto restored = restore_capture(*recording->raw_file_path, recording->file_path); !restored) {
        co_return std::unexpected(restored.error());
      }
    }
    database::RebuiltFile restored{.file_size = filesystem::size_or_zero(recording->file_path)};
    if (auto recorded = database::record_rebuild(*core->db, recording_id, restored); !recorded) {
      co_return std::unexpected(recorded.error());
    }
    co_return false;
  }

  video::VideoEdits edits;
  edits.zooms = zooms;
  if (wanted) edits.keystrokes = video::ExportKeystrokes{wanted->track_path, wanted->hidden};
  const fs::path render = with_extension(recording->file_path, "polishing." + ext);
  remove_quietly(render);
  exports::InternalExport request{
      .input_path = source.string(),
      .output_path = render.string(),
      .container = mp4 ? settings::ContainerFormat::Mp4 : settings::ContainerFormat::Mov,
      .preset = exports::ExportPreset::HighQuality,
      .edits = std::move(edits),
  };
  auto rendered = co_await exports::run_to_completion(core, std::move(request));
  if (!rendered) {
    remove_quietly(render);
    log::warn(kTarget, "library file rebuild failed for {}: {} {}", recording_id, display_name(rendered.error().code),
              rendered.error().message);
    co_return std::unexpected(rendered.error());
  }

  std::optional<fs::path> kept_here;
  if (!recording->raw_file_path) {
    auto kept = keep_clean_capture(*core, *recording, ext);
    if (!kept) {
      remove_quietly(render);
      co_return std::unexpected(kept.error());
    }
    kept_here = *kept;
  }
  std::error_code ec;
  fs::rename(render, recording->file_path, ec);
  if (ec) {
    remove_quietly(render);
    if (kept_here) remove_quietly(*kept_here);
    co_return std::unexpected(AppError::internal("The rendered file could not be put in place: " + ec.message()));
  }

  const std::uint64_t on_disk = filesystem::size_or_zero(recording->file_path);
  database::RebuiltFile rebuilt{
      .raw_file_path = kept_here ? kept_here->string() : *recording->raw_file_path,
      .file_size = std::max(rendered->file_size, on_disk),
      .zooms = std::move(zooms),
      .baked_labels = wanted ? std::optional(wanted->hidden) : std::nullopt,
  };
  if (auto recorded = database::record_rebuild(*core->db, recording_id, rebuilt); !recorded) {
    co_return std::unexpected(recorded.error());
  }
  log::info(kTarget, "library file for {} rebuilt from the clean capture", recording_id);
  co_return false;
}

void spawn_rebuild(CoreRef core, std::string recording_id) {
  runtime::spawn(rebuild_task(std::move(core), std::move(recording_id)));
}

AppResult<std::vector<database::ZoomSegment>> zooms_for_rebuild(const database::Recording& recording) {
  return recording.baked_zooms.value_or(std::vector<database::ZoomSegment>{});
}

AppStatus restore_capture(const fs::path& from, const fs::path& to) {
  std::error_code ec;
  fs::rename(from, to, ec);
  if (!ec) return {};
  if (ec != std::errc::cross_device_link) return std::unexpected(app_error_from_io(ec));
  const fs::path temporary = with_extension(to, "restoring.tmp");
  remove_quietly(temporary);
  ec.clear();
  fs::copy_file(from, temporary, fs::copy_options::overwrite_existing, ec);
  if (!ec) fs::rename(temporary, to, ec);
  if (!ec) fs::remove(from, ec);
  if (ec) return std::unexpected(app_error_from_io(ec));
  return {};
}

}  // namespace kovane::keystrokes::bake
