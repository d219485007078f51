/*
 * Asks the native side to merge one file's sound tracks and waits for the answer; an error becomes
 * a warning in the log, so callers get no failure back.
 */
#include "recorder/sound_merge.h"

#include "logging/log.h"
#include "platform/native/invoker.h"
#include "platform/native/requests.h"

namespace kovane::recorder {

runtime::Task<void> merge_sound_tracks(CoreRef core, std::string path, std::string whose) {
  auto merged = co_await native::native_call(core->native, "merge_audio_tracks", native::path_params(path));
  if (!merged) {
    log::warn("kovane_capture_lib::recorder", "audio tracks were left separate for {}: {}", whose,
              display_name(merged.error().code));
  }
}

}  // namespace kovane::recorder
