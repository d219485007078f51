#include "export/automatic_gif.h"

namespace kovane::exports {

runtime::Task<AppStatus> start_automatic_gif(CoreRef, AutomaticGif) {
  co_return std::unexpected(AppError::not_supported("Exporting is not available in this build of kovane capture yet."));
}

}  // namespace kovane::exports
