#pragma once

// The speech engine built on PocketSphinx: the file's sound copied into a 16 kHz mono speech file,
// then recognised in tenths of a second, each utterance closed at silence one final result.

#include "platform/speech/PocketSphinx.h"
#include "speech/SpeechEngine.h"

namespace kovane::native {

class PocketSphinxEngine final : public SpeechEngine {
 public:
  explicit PocketSphinxEngine(speech::SpeechModel model) : model_(std::move(model)) {}
  std::string_view engineId() const override { return "pocketsphinx"; }
  NativeResult<std::vector<RecognizedPiece>> transcribe(const std::filesystem::path& audio, const std::string& language,
                                                        const Progress& progress,
                                                        const IsCancelled& isCancelled) override;

 private:
  speech::SpeechModel model_;
};

}  // namespace kovane::native
