#pragma once

// What turns the sound of one media file into recognised words with their times, on this computer
// only. The transcription service picks one engine per job from the language.

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "bridge/NativeError.h"
#include "render/Captions.h"

namespace kovane::native {

using render::RecognizedPiece;

class SpeechEngine {
 public:
  using Progress = std::function<void(double fraction)>;
  using IsCancelled = std::function<bool()>;

  virtual ~SpeechEngine() = default;
  virtual std::string_view engineId() const = 0;
  // The pieces in recognition order. Progress runs from 0 to 0.25 while the sound is extracted
  // and on towards 0.99 while it is recognised; a cancelled job ends as Cancelled "Making
  // captions was cancelled".
  virtual NativeResult<std::vector<RecognizedPiece>> transcribe(const std::filesystem::path& audio,
                                                                const std::string& language, const Progress& progress,
                                                                const IsCancelled& isCancelled) = 0;
};

// The pieces of the final results kept so far: a later result's pieces that start more than
// 0.01 s before the end of what is kept repeat sound already kept and are dropped.
class KeptPieces {
 public:
  void commit(std::vector<RecognizedPiece> pieces);
  const std::vector<RecognizedPiece>& pieces() const { return pieces_; }
  std::vector<RecognizedPiece> take() { return std::move(pieces_); }

 private:
  std::vector<RecognizedPiece> pieces_;
};

NativeError captionsCancelled();

}  // namespace kovane::native
