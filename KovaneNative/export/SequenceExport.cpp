#include "export/SequenceExport.h"

#include "NotBuilt.h"

namespace kovane::native {

NativeStatus runSequenceJob(ExportJob&, const ExportSequenceParams&) {
  return notBuilt(kExporting);
}

NativeStatus writeSequenceFrame(const ExportSequenceFrameParams&, const std::filesystem::path&) {
  return notBuilt(kExporting);
}

}  // namespace kovane::native
