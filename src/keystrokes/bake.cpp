#include "keystrokes/bake.h"

#include "database/recording.h"

namespace kovane::keystrokes::bake {
namespace {

AppError not_brought_up_to_date(const AppError& cause) {
  return AppError::make(cause.code, "The keystroke labels couldn't be brought up to date in this recording's file (" +
                                        cause.message + "). Nothing was handed out.");
}

}  // namespace

runtime::Task<AppStatus> ensure_baked(CoreRef core, std::string id) {
  auto recording = database::recording_by_id(*core->db, id);
  if (!recording) co_return std::unexpected(not_brought_up_to_date(recording.error()));
  co_return AppStatus{};
}

}  // namespace kovane::keystrokes::bake
