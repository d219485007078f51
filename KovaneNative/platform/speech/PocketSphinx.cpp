#include "platform/speech/PocketSphinx.h"

#include <pocketsphinx.h>
#include <sphinxbase/err.h>

#include <algorithm>
#include <cmath>
#include <mutex>

namespace kovane::native::speech {
namespace {

constexpr double kFramesPerSecond = 100.0;  // the acoustic model's frame rate
constexpr double kSampleRate = 16000.0;
// Sound is fed and weighed in 20 ms windows: short enough to find the pauses between words.
constexpr std::size_t kWindow = 320;
// A window this far below the utterance's mean level is a pause between words.
constexpr double kPauseLevel = 0.15;

double level(const std::int16_t* samples, std::size_t count) {
  double sum = 0;
  for (std::size_t i = 0; i < count; ++i) sum += static_cast<double>(samples[i]) * samples[i];
  return std::sqrt(sum / static_cast<double>(count));
}

struct DecoderFree {
  void operator()(ps_decoder_t* d) const { ps_free(d); }
};
using DecoderPtr = std::unique_ptr<ps_decoder_t, DecoderFree>;

// Silence, sentence marks and noise carry no word; "the(2)" is the second way to say "the".
bool isSpokenWord(std::string_view word) {
  return !word.empty() && word.front() != '<' && word.front() != '[' && word.front() != '+';
}
std::string withoutVariant(std::string_view word) {
  if (word.ends_with(')')) {
    const auto open = word.rfind('(');
    if (open != std::string_view::npos && open > 0) word = word.substr(0, open);
  }
  return std::string(word);
}

}  // namespace

bool SpeechModel::installed() const {
  std::error_code ec;
  return std::filesystem::is_directory(acoustic, ec) && std::filesystem::is_regular_file(languageModel, ec) &&
         std::filesystem::is_regular_file(dictionary, ec);
}

struct PocketSphinxRecognizer::State {
  DecoderPtr decoder;
  std::int64_t fed = 0;          // samples fed since the start
  std::int64_t utteranceAt = 0;  // the sample the utterance under way began at
  bool inUtterance = false;      // speech was heard since it began
  double levels = 0;             // the sum of the levels of its windows since speech was heard
  std::int64_t windows = 0;      // and their number

  NativeStatus closeUtterance(const Utterance& utterance) {
    if (ps_end_utt(decoder.get()) < 0) return std::unexpected(NativeError::platform("the recogniser stopped"));
    std::vector<RecognizedWord> words;
    const double offset = static_cast<double>(utteranceAt) / kSampleRate;
    for (ps_seg_t* seg = ps_seg_iter(decoder.get()); seg != nullptr; seg = ps_seg_next(seg)) {
      const char* word = ps_seg_word(seg);
      if (word == nullptr || !isSpokenWord(word)) continue;
      int first = 0, last = 0;
      ps_seg_frames(seg, &first, &last);
      words.push_back(
          {withoutVariant(word), offset + first / kFramesPerSecond, offset + (last + 1) / kFramesPerSecond});
    }
    inUtterance = false;
    levels = 0;
    windows = 0;
    utterance(std::move(words), static_cast<double>(fed) / kSampleRate);
    return {};
  }

  NativeStatus startUtterance() {
    if (ps_start_utt(decoder.get()) < 0) return std::unexpected(NativeError::platform("the recogniser did not start"));
    utteranceAt = fed;
    return {};
  }

  // Whether the utterance has run long enough to be cut after a window of this level. A long
  // silence is cut too, so even then results keep up with the sound.
  bool cutAfter(double windowLevel, std::size_t count) const {
    const double length = static_cast<double>(fed + static_cast<std::int64_t>(count) - utteranceAt) / kSampleRate;
    if (length >= kLongestUtterance) return true;
    return inUtterance && length >= kLongUtterance && windows > 0 &&
           windowLevel < kPauseLevel * levels / static_cast<double>(windows);
  }
};

PocketSphinxRecognizer::PocketSphinxRecognizer(std::unique_ptr<State> state) : state_(std::move(state)) {}
PocketSphinxRecognizer::~PocketSphinxRecognizer() = default;

NativeResult<std::unique_ptr<PocketSphinxRecognizer>> PocketSphinxRecognizer::open(const SpeechModel& model) {
  // The library's own chatter (its whole configuration, every utterance) is not ours to log.
  static std::once_flag quiet;
  std::call_once(quiet, [] { err_set_logfp(nullptr); });
  cmd_ln_t* config = cmd_ln_init(nullptr, ps_args(), TRUE, "-hmm", model.acoustic.c_str(), "-lm",
                                 model.languageModel.c_str(), "-dict", model.dictionary.c_str(), nullptr);
  if (config == nullptr) return std::unexpected(NativeError::platform("the speech model could not be read"));
  auto state = std::make_unique<State>();
  state->decoder.reset(ps_init(config));
  cmd_ln_free_r(config);  // the decoder keeps its own reference
  if (!state->decoder) return std::unexpected(NativeError::platform("the speech model could not be loaded"));
  if (auto started = state->startUtterance(); !started) return std::unexpected(started.error());
  return std::unique_ptr<PocketSphinxRecognizer>(new PocketSphinxRecognizer(std::move(state)));
}

NativeStatus PocketSphinxRecognizer::feed(const std::int16_t* samples, std::size_t count, const Utterance& utterance) {
  State& s = *state_;
  for (std::size_t done = 0; done < count;) {
    const std::size_t window = std::min(kWindow, count - done);
    const double windowLevel = level(samples + done, window);
    const bool cut = s.cutAfter(windowLevel, window);
    if (ps_process_raw(s.decoder.get(), samples + done, window, FALSE, FALSE) < 0) {
      return std::unexpected(NativeError::platform("the recogniser could not take the sound"));
    }
    s.fed += static_cast<std::int64_t>(window);
    done += window;
    const bool speaking = ps_get_in_speech(s.decoder.get()) != 0;
    if (speaking) s.inUtterance = true;
    if (s.inUtterance) {
      s.levels += windowLevel;
      ++s.windows;
    }
    // Silence after speech ends the utterance: its words are final.
    if ((s.inUtterance && !speaking) || cut) {
      if (auto closed = s.closeUtterance(utterance); !closed) return closed;
      if (auto started = s.startUtterance(); !started) return started;
    }
  }
  return {};
}

NativeStatus PocketSphinxRecognizer::finish(const Utterance& utterance) {
  return state_->closeUtterance(utterance);
}

}  // namespace kovane::native::speech
