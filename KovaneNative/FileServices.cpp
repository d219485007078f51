#include "MediaService.h"

// Reveal, open, Trash, clipboard and save-as.

#include "NotBuilt.h"

namespace kovane::native {

NativeStatus MediaService::revealInFinder(const PathParams&) {
  return notBuilt(kFileActions);
}
NativeStatus MediaService::moveToTrash(const PathParams&) {
  return notBuilt(kFileActions);
}
NativeStatus MediaService::copyImageData(const CopyImageDataParams&) {
  return notBuilt(kFileActions);
}
NativeStatus MediaService::copyFile(const PathParams&) {
  return notBuilt(kFileActions);
}
NativeStatus MediaService::copyImage(const std::string&, bool) {
  return notBuilt(kFileActions);
}
NativeResult<SaveFileAsResult> MediaService::saveFileAs(const SaveFileAsParams&) {
  return notBuilt(kFileActions);
}
NativeStatus MediaService::copyText(const std::string&) {
  return notBuilt(kFileActions);
}
NativeStatus MediaService::openWithDefaultApp(const PathParams&) {
  return notBuilt(kFileActions);
}

}  // namespace kovane::native
