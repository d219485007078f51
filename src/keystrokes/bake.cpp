/*
 * Rebuilds with the zooms left as stored and words a failure as a refused hand-out; the first
 * entry only adds the recording's lock around the second.
 */
#include "keystrokes/bake.h"

#include "core/recording_locks.h"
#include "keystrokes/rebuild.h"

namespace kovane::keystrokes::bake {
namespace {

AppError not_brought_up_to_date(const AppError& cause) {
  return AppError::make(cause.code, "The keystroke labels couldn't be brought up to date in this recording's file (" +
                                        cause.message + "). Nothing was handed out.");
}

}  // namespace

runtime::Task<AppStatus> ensure_baked(CoreRef core, std::string id) {
  // Held across the await below, so the whole rebuild runs under the lock.
  auto held = co_await core->recording_locks->lock(id);
  co_return co_await ensure_baked_while_locked(std::move(core), std::move(id));
}

runtime::Task<AppStatus> ensure_baked_while_locked(CoreRef core, std::string id) {
  auto rebuilt = co_await rebuild_while_locked(std::move(core), std::move(id), RebuildZooms::Keep);
  if (!rebuilt) co_return std::unexpected(not_brought_up_to_date(rebuilt.error()));
  // True and false are both success here.
  co_return AppStatus{};
}

}  // namespace kovane::keystrokes::bake
