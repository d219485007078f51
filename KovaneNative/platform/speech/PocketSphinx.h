#pragma once

// Speech recognition on this computer with PocketSphinx: 16 kHz mono 16-bit samples in, the words
// of each utterance (a stretch of speech closed by silence) out, with their times.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "NativeError.h"

namespace kovane::native::speech {

// The files of one language's model.
struct SpeechModel {
  std::filesystem::path acoustic;  // folder
  std::filesystem::path languageModel;
  std::filesystem::path dictionary;

  // All three are there.
  bool installed() const;
};

struct RecognizedWord {
  std::string word;  // as spoken: no pronunciation variant, no silence or noise marker
  double start = 0;  // seconds from the first sample fed
  double end = 0;
};

using Utterance = std::function<void(std::vector<RecognizedWord>)>;

// Owned by one thread.
class PocketSphinxRecognizer {
 public:
  static NativeResult<std::unique_ptr<PocketSphinxRecognizer>> open(const SpeechModel& model);
  ~PocketSphinxRecognizer();

  // Each utterance that ends within these samples is handed to `utterance` (words may be none).
  NativeStatus feed(const std::int16_t* samples, std::size_t count, const Utterance& utterance);
  // Ends the utterance under way, if any.
  NativeStatus finish(const Utterance& utterance);

 private:
  struct State;
  explicit PocketSphinxRecognizer(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

}  // namespace kovane::native::speech
