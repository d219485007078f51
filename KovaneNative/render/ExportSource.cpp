/*
 * Gives a source's length in seconds, converted from its ticks.
 */
#include "render/ExportSource.h"

#include "render/Ticks.h"

namespace kovane::native::render {

double ExportSource::durationSeconds() const {
  return ticksToSeconds(durationTicks());
}

}  // namespace kovane::native::render
