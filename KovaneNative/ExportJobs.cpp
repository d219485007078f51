#include "MediaService.h"

// Export jobs, single frames and sequences.

#include "NotBuilt.h"

namespace kovane::native {

NativeStatus MediaService::exportVideo(const ExportVideoParams&) {
  return notBuilt(kExporting);
}
NativeStatus MediaService::exportSequence(const ExportSequenceParams&) {
  return notBuilt(kExporting);
}
// No export can run in this build, so there is never a job to cancel.
void MediaService::cancelExport(const CancelExportParams&) {}
NativeStatus exportFrame(const ExportFrameParams&) {
  return notBuilt(kExporting);
}
NativeStatus SequenceComposer::exportFrame(const ExportSequenceFrameParams&) {
  return notBuilt(kExporting);
}

}  // namespace kovane::native
