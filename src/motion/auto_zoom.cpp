#include "motion/auto_zoom.h"

namespace kovane::motion {

runtime::Task<AppResult<AutoZoomOutcome>> apply_auto_zoom(CoreRef, std::string) {
  co_return std::unexpected(
      AppError::not_supported("Automatic zooms are not available in this build of kovane capture yet."));
}

}  // namespace kovane::motion
