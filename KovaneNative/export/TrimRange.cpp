/*
 * Turns optional trim times into a checked range, or into none when there is nothing to trim.
 */
#include "export/TrimRange.h"

#include <algorithm>
#include <cmath>

#include "render/Ticks.h"

namespace kovane::native {

NativeResult<std::optional<SourceRange>> trimRange(std::optional<double> start, std::optional<double> end,
                                                   double duration) {
  if (!start && !end) return std::optional<SourceRange>();
  double from = start.value_or(0);
  if (!(from >= 0)) from = 0;
  double to = std::min(duration, end.value_or(duration));
  // Emptiness is tested after this snapping, because two close times can land on one step: 1.0001
  // and 1.0002 do, and are refused.
  from = render::onGrid(from);
  to = render::onGrid(to);
  if (!std::isfinite(from) || !std::isfinite(to) || !(to > from)) {
    return std::unexpected(NativeError(ErrorCode::exportFailed, "The trim range is empty or outside the media duration"));
  }
  return std::optional<SourceRange>(SourceRange{from, to});
}

}  // namespace kovane::native
