/*
 * Filters later batches of recognised pieces against the end of what is already kept, and builds
 * the one error that cancelled captions end with.
 */
#include "speech/SpeechEngine.h"

namespace kovane::native {

void KeptPieces::commit(std::vector<RecognizedPiece> pieces) {
  // Fixed before the loop, so pieces of one batch are not tested against each other: with kept
  // sound ending at 5.00, a start of 4.98 is dropped and 5.20 stays.
  const double threshold = pieces_.empty() ? -1.01 : pieces_.back().end - 0.01;
  for (auto& piece : pieces) {
    if (piece.start >= threshold) pieces_.push_back(std::move(piece));
  }
}

NativeError captionsCancelled() {
  return NativeError(ErrorCode::cancelled, "Making captions was cancelled");
}

}  // namespace kovane::native
