#include "recorder/recorder.h"

#include "core/core.h"

namespace kovane::recorder {

RecorderSnapshot snapshot_of(const Session& session) {
  return static_cast<const RecorderSnapshot&>(session);
}

}  // namespace kovane::recorder

namespace kovane {

recorder::RecorderSnapshot recorder_snapshot(const Core& core) {
  return core.recorder->with_session([](const recorder::Session& session) { return recorder::snapshot_of(session); });
}

}  // namespace kovane
