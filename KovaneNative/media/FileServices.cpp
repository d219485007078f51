/*
 * Carries out the file, clipboard and save-as requests of MediaService. Methods that take a path
 * first run it through requireExistingFile and return its error unchanged, so nothing is revealed,
 * moved, copied or opened for a path that fails the check. Image copies are decoded and, where
 * needed, re-encoded on the calling thread, and only the finished PNG is moved into the onMain
 * step. Reveal and save-as pass a completion callback to the platform helper and get their result
 * through awaitCallback.
 */
#include "media/MediaService.h"

// Reveal, open, Trash, clipboard and save-as.

#include <glib.h>

#include <algorithm>

#include "bridge/BlockingHelpers.h"
#include "bridge/PathChecks.h"
#include "platform/files/WorkingFile.h"
#include "platform/glib/DesktopFiles.h"
#include "platform/gtk/Clipboard.h"
#include "platform/gtk/SaveDialog.h"
#include "platform/image/ImageCodec.h"

namespace kovane::native {
namespace {

// The PNG the clipboard offers for image bytes: PNG bytes as they are, other kinds re-encoded.
// A picture too large to read keeps that refusal; any other failure is `unreadable`.
NativeResult<std::string> clipboardPng(std::span<const std::uint8_t> bytes, const NativeError& unreadable) {
  // Decoding runs for PNG input too, although its result is then unused: a PNG signature followed
  // by broken data is refused here instead of reaching the clipboard.
  auto decoded = image::decodeImageBytes(bytes);
  if (!decoded) return image::tooLargeOr(decoded.error(), unreadable);
  if (image::sniffKind(bytes) == image::ImageKind::png) return std::string(bytes.begin(), bytes.end());
  auto png = image::encode(decoded->view(), image::ImageKind::png);
  if (!png) return std::unexpected(unreadable);
  return std::string(png->begin(), png->end());
}

// Standard base64 only: GLib's decoder skips characters outside the alphabet.
std::optional<std::vector<std::uint8_t>> decodeBase64(const std::string& text) {
  // One foreign character refuses the whole text, so a line break, a "data:" prefix (stopped at
  // its colon) or the URL-safe "-" and "_" all give none.
  const bool alphabetOnly = std::all_of(text.begin(), text.end(),
                                        [](char c) { return g_ascii_isalnum(c) || c == '+' || c == '/' || c == '='; });
  if (!alphabetOnly || text.empty()) return std::nullopt;
  gsize size = 0;
  guchar* raw = g_base64_decode(text.c_str(), &size);
  // GLib hands over a buffer that must be released with g_free, so the bytes are copied into a
  // vector before it goes.
  std::vector<std::uint8_t> bytes(raw, raw + size);
  g_free(raw);
  return bytes;
}

// Copies the file to the chosen place, keeping the source when it was chosen itself.
NativeResult<SaveFileAsResult> copyTo(const std::filesystem::path& source, const std::filesystem::path& target) {
  std::error_code ec;
  // Compares the files themselves, not the spelling of their paths, so a link to the source counts
  // as the source and is not copied over itself. A target that does not exist yet makes the call
  // return false with `ec` set, and the copy goes ahead.
  if (!std::filesystem::equivalent(source, target, ec)) {
    if (auto copied = files::copyWholeFile(source, target, files::AtTarget::replace); !copied) {
      return fail(ErrorCode::ioError, "The file could not be saved there: " + copied.error().message);
    }
  }
  return SaveFileAsResult{target.string()};
}

}  // namespace

NativeStatus MediaService::revealInFinder(const PathParams& params) {
  auto url = requireExistingFile(params.path);
  if (!url) return std::unexpected(url.error());
  // The path is captured by value, so the lambda does not depend on this function's locals.
  return awaitCallback<void>(
      [url = *url](std::function<void(NativeStatus)> done) { glib::revealInFileManager(url, std::move(done)); });
}

NativeStatus MediaService::moveToTrash(const PathParams& params) {
  auto url = requireExistingFile(params.path);
  if (!url) return std::unexpected(url.error());
  return glib::moveToTrash(*url);
}

NativeStatus MediaService::copyImageData(const CopyImageDataParams& params) {
  // Shared by two failures: text that is not base64 and bytes that do not decode. A picture that
  // is too large keeps its own error from clipboardPng.
  const NativeError unreadable(ErrorCode::invalidRequest, "png_base64 is not a readable image");
  auto bytes = decodeBase64(params.pngBase64);
  if (!bytes) return std::unexpected(unreadable);
  auto png = clipboardPng(*bytes, unreadable);
  if (!png) return std::unexpected(png.error());
  // `mutable` lets the PNG be moved out of the capture, which would otherwise be const. The null
  // second argument means no file accompanies the image.
  return onMain([png = std::move(*png)]() mutable -> NativeStatus {
    if (!gtk::putOnClipboard(gtk::imageItem(std::move(png), nullptr))) {
      return fail(ErrorCode::internal, "The image could not be placed on the clipboard");
    }
    return {};
  });
}

NativeStatus MediaService::copyFile(const PathParams& params) {
  auto url = requireExistingFile(params.path);
  if (!url) return std::unexpected(url.error());
  return onMain([url = *url]() -> NativeStatus {
    if (!gtk::putOnClipboard(gtk::fileItem(url))) return fail(ErrorCode::ioError, "The file could not be copied");
    return {};
  });
}

NativeStatus MediaService::copyImage(const std::string& path, bool includeFileUrl) {
  auto url = requireExistingFile(path);
  if (!url) return std::unexpected(url.error());
  // The image is read before the clipboard is touched, so a file that is no image leaves it as it was.
  const NativeError unreadable(ErrorCode::ioError, "The file is not a readable image");
  auto bytes = image::readImageFileBytes(*url);
  if (!bytes) return std::unexpected(unreadable);
  auto png = clipboardPng(*bytes, unreadable);
  if (!png) return std::unexpected(png.error());
  return onMain([png = std::move(*png), url = *url, includeFileUrl]() mutable -> NativeStatus {
    // The pointer refers to the lambda's own copy of the path, which lives until the lambda is
    // gone.
    if (!gtk::putOnClipboard(gtk::imageItem(std::move(png), includeFileUrl ? &url : nullptr))) {
      return fail(ErrorCode::ioError, "The image could not be copied");
    }
    return {};
  });
}

NativeResult<SaveFileAsResult> MediaService::saveFileAs(const SaveFileAsParams& params) {
  auto url = requireExistingFile(params.path);
  if (!url) return std::unexpected(url.error());
  // An empty suggestion counts as none, and the source's own file name is offered instead.
  const std::string name =
      params.suggestedName && !params.suggestedName->empty() ? *params.suggestedName : url->filename().string();
  // Taken from the source, not from the suggested name, and passed without its dot: "clip.tar.gz"
  // gives "gz", and a name without an extension gives an empty string.
  std::string extension = url->extension().string();
  if (!extension.empty()) extension.erase(0, 1);
  auto chosen = awaitCallback<std::optional<std::filesystem::path>>(
      [name, extension](std::function<void(NativeResult<std::optional<std::filesystem::path>>)> done) {
        // The path is wrapped as a success even when it is empty, which keeps "nothing chosen"
        // apart from an error.
        gtk::chooseSaveLocation(name, extension, [done](std::optional<std::filesystem::path> path) { done(path); });
      });
  // Two layers are unpacked in order: an error is returned as it is, while a success without a
  // path ends in a default result and copies nothing.
  if (!chosen) return std::unexpected(chosen.error());
  if (!*chosen) return SaveFileAsResult{};
  // The copy runs here, on the calling thread, so a long file never holds up the windows.
  return copyTo(*url, **chosen);
}

NativeStatus MediaService::copyText(const std::string& text) {
  if (!gtk::putTextOnClipboard(text)) return fail(ErrorCode::ioError, "The text could not be copied");
  return {};
}

NativeStatus MediaService::openWithDefaultApp(const PathParams& params) {
  auto url = requireExistingFile(params.path);
  if (!url) return std::unexpected(url.error());
  return onMain([url = *url] { return glib::openWithDefaultApplication(url); });
}

}  // namespace kovane::native
