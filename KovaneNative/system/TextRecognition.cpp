/*
 * Reads the text lines of an image file and returns them in reading order, both as a list and
 * joined by newlines. readText checks the path, decodes the picture and runs the recogniser, and
 * the first step that fails ends it with an error. The pieces found are then sorted in place by
 * orderTextPieces, which asks readsBefore for each comparison.
 */
#include "system/TextRecognition.h"

#include <cmath>

#include "bridge/PathChecks.h"
#include "platform/image/ImageCodec.h"

namespace kovane::native {

bool readsBefore(const ocr::TextPiece& a, const ocr::TextPiece& b) {
  // Pixel rows grow downwards, so the higher piece has the smaller centre.
  const double centreA = a.top + a.height / 2.0;
  const double centreB = b.top + b.height / 2.0;
  const double taller = std::max(a.height, b.height);
  // With heights 20 and 30 the limit is 15: centres at 100 and 112 share a row and the left edge
  // decides, while centres at 100 and 115 don't.
  if (std::abs(centreA - centreB) < 0.5 * taller) return a.left < b.left;
  return centreA < centreB;
}

void orderTextPieces(std::vector<ocr::TextPiece>& pieces) {
  // Must be as long as pieces, since the two trade places after each pass.
  std::vector<ocr::TextPiece> buffer(pieces.size());
  for (std::size_t width = 1; width < pieces.size(); width *= 2) {
    for (std::size_t low = 0; low < pieces.size(); low += 2 * width) {
      // Both bounds are clamped, so a last run without a partner has middle equal to high and is
      // simply moved across. Five pieces take three passes, with widths 1, 2 and 4.
      const std::size_t middle = std::min(low + width, pieces.size());
      const std::size_t high = std::min(low + 2 * width, pieces.size());
      std::size_t left = low;
      std::size_t right = middle;
      std::size_t out = low;
      // The right run's piece goes first only when it strictly reads before: equal ones keep
      // their order.
      while (left < middle && right < high) {
        buffer[out++] =
            readsBefore(pieces[right], pieces[left]) ? std::move(pieces[right++]) : std::move(pieces[left++]);
      }
      while (left < middle) buffer[out++] = std::move(pieces[left++]);
      while (right < high) buffer[out++] = std::move(pieces[right++]);
    }
    pieces.swap(buffer);
  }
}

NativeResult<ReadTextResult> readText(const std::string& path, const std::vector<std::string>& languages) {
  auto url = requireExistingFile(path);
  if (!url) return std::unexpected(url.error());
  auto picture = image::decodeImageFile(*url);
  if (!picture)
    return image::tooLargeOr(picture.error(), NativeError(ErrorCode::ioError, "That image could not be read"));
  auto pieces = ocr::recognizeLines(*picture, languages);
  if (!pieces) return std::unexpected(pieces.error());
  orderTextPieces(*pieces);
  ReadTextResult result;
  for (auto& piece : *pieces) {
    // Testing the lines as well keeps the newline after a first piece whose text is empty.
    if (!result.text.empty() || !result.lines.empty()) result.text += "\n";
    // The text is appended before the next line moves it away.
    result.text += piece.text;
    result.lines.push_back(std::move(piece.text));
  }
  return result;
}

}  // namespace kovane::native
