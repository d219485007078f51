/*
 * Turns a recording into timed text in two passes: its sound is first extracted to a temporary
 * speech file, then that file is fed block by block to the recognizer. Extraction fills the first
 * quarter of the progress and recognition the rest. Words gather in `kept` through the utterance
 * callback, which both feed and finish receive. The speech file is deleted when `speechFile` goes
 * out of scope, on every return path.
 */
#include "speech/PocketSphinxEngine.h"

#include <algorithm>

#include "platform/ffmpeg/SpeechAudioFile.h"
#include "speech/TranscriptionService.h"

namespace kovane::native {
namespace {

// Cancellation is looked at between blocks of this many samples (a tenth of a second).
constexpr std::size_t kRecognitionBlock = ffmpeg::kSpeechSampleRate / 10;

}  // namespace

NativeResult<std::vector<RecognizedPiece>> PocketSphinxEngine::transcribe(const std::filesystem::path& audio,
                                                                          const std::string&, const Progress& progress,
                                                                          const IsCancelled& isCancelled) {
  auto speechFile = TranscriptionService::createSpeechFile();
  if (!speechFile) return std::unexpected(speechFile.error());
  // The floor keeps the progress division from dividing by zero when the duration is unknown and
  // comes back as 0.
  const double total = std::max(TranscriptionService::audioDuration(audio), 0.001);
  auto extracted = TranscriptionService::extractAudio(
      audio, speechFile->fd(), isCancelled, [&](double seconds) { progress(0.25 * std::min(seconds / total, 1.0)); });
  speechFile->closeForWriting();
  if (!extracted) return std::unexpected(extracted.error());
  // From here progress is measured against the seconds really extracted, not the probed duration.
  const double recognitionTotal = std::max(*extracted, 0.001);

  auto recognizer = speech::PocketSphinxRecognizer::open(model_);
  if (!recognizer) return std::unexpected(recognizer.error());
  KeptPieces kept;
  // Every utterance reports how far into the sound recognition has come, words or not, so a long
  // stretch without any still moves the progress on.
  const speech::Utterance utterance = [&](std::vector<speech::RecognizedWord> words, double end) {
    std::vector<RecognizedPiece> pieces;
    // The leading space lets the pieces be joined into text without a separator.
    for (auto& w : words) pieces.push_back({" " + w.word, w.start, w.end});
    kept.commit(std::move(pieces));
    // With 30 of 60 seconds recognised this reports 0.25 + 0.75 * 0.5 = 0.625. The cap holds 1.0
    // back while work remains.
    progress(std::min(0.25 + 0.75 * end / recognitionTotal, 0.99));
  };
  // The read callback can only answer false to stop, so a recognizer error is carried out here and
  // checked before the read's own result; otherwise it would pass for a cancellation.
  std::optional<NativeError> failed;
  auto read = ffmpeg::readSpeechAudio(speechFile->path(), kRecognitionBlock,
                                      [&](const std::int16_t* samples, std::size_t count) {
                                        if (isCancelled()) return false;
                                        if (auto fed = (*recognizer)->feed(samples, count, utterance); !fed) {
                                          failed = fed.error();
                                          return false;
                                        }
                                        return true;
                                      });
  if (failed) return std::unexpected(*failed);
  if (!read) return std::unexpected(read.error());
  if (!*read || isCancelled()) return std::unexpected(captionsCancelled());
  // finish gets the same callback, so words it still delivers are kept as well. It may take time,
  // hence one more look at cancellation after it.
  if (auto finished = (*recognizer)->finish(utterance); !finished) return std::unexpected(finished.error());
  if (isCancelled()) return std::unexpected(captionsCancelled());
  return kept.take();
}

}  // namespace kovane::native
