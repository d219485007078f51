/*
 * Creates an empty lock table that its holders share by reference count.
 */
#include "core/recording_locks.h"

#include "core/core.h"

namespace kovane {

std::shared_ptr<RecordingLocks> make_recording_locks() {
  return std::make_shared<RecordingLocks>();
}

}  // namespace kovane
