#pragma once

// Speech recognition on this computer with PocketSphinx: 16 kHz mono 16-bit samples in, the words
// of each utterance (a stretch of speech closed by silence, or at a pause once it has run long) out,
// with their times.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "bridge/NativeError.h"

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

// The words of one utterance and the time in seconds at which it ended.
using Utterance = std::function<void(std::vector<RecognizedWord> words, double end)>;

// Owned by one thread.
class PocketSphinxRecognizer {
 public:
  static constexpr double kLongUtterance = 10.0;     // seconds
  static constexpr double kLongestUtterance = 20.0;  // seconds

  static NativeResult<std::unique_ptr<PocketSphinxRecognizer>> open(const SpeechModel& model);
  ~PocketSphinxRecognizer();

  // Each utterance that ends within these samples is handed to `utterance` (words may be none).
  // Speech that goes on without the silence the recogniser waits for is cut at the first short
  // pause after kLongUtterance, and at kLongestUtterance at the latest, so results (and the
  // progress they carry) keep up with the sound and the search holds a bounded stretch of it.
  NativeStatus feed(const std::int16_t* samples, std::size_t count, const Utterance& utterance);
  // Ends the utterance under way, if any.
  NativeStatus finish(const Utterance& utterance);

 private:
  struct State;
  explicit PocketSphinxRecognizer(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

}  // namespace kovane::native::speech
