/*
 * Runs the passes over a finished recording. The merge of its sound tracks is awaited first, so
 * what follows works on the merged file. After it, the zoom pass (or a plain key label rebuild)
 * and the automatic GIF are spawned as tasks of their own, and nobody waits for their result.
 * Those tasks tell their outcome through events, log lines and notifications. The GIF task holds
 * the recording's lock while it starts, which keeps it apart from the rewrites of the same file.
 */
#include "recorder/follow_up.h"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "core/events.h"
#include "core/recording_locks.h"
#include "database/recording.h"
#include "export/automatic_gif.h"
#include "keystrokes/rebuild.h"
#include "keystrokes/track.h"
#include "logging/log.h"
#include "logging/stop_trace.h"
#include "motion/auto_zoom.h"
#include "platform/host.h"
#include "recorder/sound_merge.h"
#include "settings/settings_store.h"

namespace kovane::recorder {
namespace {

constexpr std::string_view kTarget = "kovane_capture_lib::recorder";

void emit_polishing(const Core& core, const std::string& recording_id, std::string_view state) {
  emit_app_event(core, "motion://polishing", nlohmann::json{{"recording_id", recording_id}, {"state", state}});
}

void gif_not_created(const Core& core, const std::string& body) {
  if (core.host && settings::settings_snapshot(core).notifications.enabled) core.host->notify("GIF not created", body);
}

// The zooms the GIF carries: those already drawn into the library file, so the GIF of a
// rewritten recording matches it.
std::vector<database::ZoomSegment> gif_zooms(const Core& core, const std::string& recording_id) {
  // Zooms count as drawn only when the row is marked zoomed and a raw file exists apart from the
  // library file. A missing row, or a raw path equal to the file path, gives an empty list.
  auto recording = database::recording_by_id(*core.db, recording_id);
  if (!recording || !recording->zoomed || !recording->raw_file_path ||
      *recording->raw_file_path == recording->file_path) {
    return {};
  }
  auto zooms = keystrokes::bake::zooms_for_rebuild(core, *recording);
  return zooms ? std::move(*zooms) : std::vector<database::ZoomSegment>{};
}

runtime::Task<void> auto_gif_task(CoreRef core, exports::AutomaticGif request) {
  // Started between rewrites of the recording's file, never in the middle of one.
  auto held = co_await core->recording_locks->lock(request.recording_id);
  // The lock stays held in `held` until this coroutine ends, so it covers the whole start. The id
  // was read for it above, before `request` is moved away here.
  auto started = co_await exports::start_automatic_gif(core, std::move(request));
  if (started) co_return;
  log::warn(kTarget, "automatic GIF failed to start: {}", display_name(started.error().code));
  gif_not_created(*core, started.error().message);
}

}  // namespace

runtime::Task<void> auto_zoom_pass_task(CoreRef core, std::string recording_id, bool has_keystrokes) {
  emit_polishing(*core, recording_id, "started");
  // Only the outcome Zoomed changes this value, so an error or a pass without zooms ends as
  // "unchanged".
  std::string_view final_state = "unchanged";
  {
    // Each rewrite of the library file takes the recording's lock itself.
    auto zoomed = co_await motion::apply_auto_zoom(core, recording_id);
    // The labels come after the zooms and the rebuild is told to keep those. Its result is
    // dropped, and the library is told of a change either way.
    if (has_keystrokes) {
      (void)co_await keystrokes::bake::rebuild_library_file(core, recording_id, keystrokes::bake::RebuildZooms::Keep);
      emit_app_event(*core, "library://changed", nlohmann::json{{"kind", "recordings"}});
    }
    if (zoomed && *zoomed == motion::AutoZoomOutcome::Zoomed) {
      emit_app_event(*core, "library://changed", nlohmann::json{{"kind", "recordings"}});
      final_state = "zoomed";
    } else if (!zoomed) {
      log::warn(kTarget, "auto-zoom pass errored for {}: {}", recording_id, display_name(zoomed.error().code));
    }
  }
  emit_polishing(*core, recording_id, final_state);
}

runtime::Task<void> run_follow_up_passes(CoreRef core, std::string recording_id, std::string file_path,
                                         double duration_seconds) {
  // Its sounds were mixed into one track while recording; a file with more is joined here.
  co_await merge_sound_tracks(core, std::move(file_path), recording_id);
  log::stop_mark("sound tracks merged");

  const settings::Settings settings = settings::settings_snapshot(*core);
  auto recording = database::recording_by_id(*core->db, recording_id);
  const bool has_keystrokes = recording && keystrokes::read_track_or_warn(*recording).has_value();
  // With automatic zooms on, the pass draws the key labels itself, so the separate rebuild is
  // spawned only when they are off. Spawning both would rewrite the file twice for the same
  // labels.
  if (settings.recording.auto_suggest_zooms) {
    runtime::spawn(auto_zoom_pass_task(core, recording_id, has_keystrokes));
  } else if (has_keystrokes) {
    keystrokes::bake::spawn_rebuild(core, recording_id);
  }

  if (!settings.recording.output_gif) co_return;
  // A recording of 120.4 seconds still gets its GIF; one of 120.6 seconds gets the notice instead.
  if (duration_seconds > kGifLimitSeconds + 0.5) {
    gif_not_created(*core, fmt::format("GIFs are limited to {} seconds. The recording was saved as a video — trim it "
                                       "in the editor and export a GIF.",
                                       kGifLimitSeconds));
    co_return;
  }
  exports::AutomaticGif request{
      .recording_id = recording_id, .container = settings.recording.container, .zooms = gif_zooms(*core, recording_id)};
  runtime::spawn(auto_gif_task(core, std::move(request)));
}

}  // namespace kovane::recorder
