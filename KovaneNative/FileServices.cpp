/*
 * Passes file actions to the desktop through the glib helpers. Reveal, Trash and open first
 * require the path to name an existing file and return that error otherwise; the clipboard and
 * save-as actions answer notBuilt(kFileActions).
 */
#include "MediaService.h"

// Reveal, open, Trash, clipboard and save-as.

#include "BlockingHelpers.h"
#include "NotBuilt.h"
#include "PathChecks.h"
#include "platform/glib/DesktopFiles.h"

namespace kovane::native {

NativeStatus MediaService::revealInFinder(const PathParams& params) {
  auto url = requireExistingFile(params.path);
  if (!url) return std::unexpected(url.error());
  // The closure holds its own copy of the checked path, so it does not depend on this frame's
  // locals.
  return onMain([url = *url] { return glib::revealInFileManager(url); });
}
NativeStatus MediaService::moveToTrash(const PathParams& params) {
  auto url = requireExistingFile(params.path);
  if (!url) return std::unexpected(url.error());
  // Called directly on the requesting thread, unlike reveal and open, which go through onMain.
  return glib::moveToTrash(*url);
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
NativeStatus MediaService::openWithDefaultApp(const PathParams& params) {
  auto url = requireExistingFile(params.path);
  if (!url) return std::unexpected(url.error());
  return onMain([url = *url] { return glib::openWithDefaultApplication(url); });
}

}  // namespace kovane::native
