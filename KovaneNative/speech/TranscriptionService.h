#pragma once

// On-device captions: the "transcribe", "cancel_transcription" and "caption_languages" methods,
// the jobs under way and those asked to stop, the choice of a speech engine for a language, and
// the speech files that jobs extract sound into. One shared instance; `lock` guards the two sets
// and is held only for short set operations (the bridge holds it around cancel).

#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "bridge/Models.h"
#include "bridge/ResultModels.h"
#include "speech/SpeechEngine.h"
#include "speech/SpeechLanguages.h"

namespace kovane::native {

// A speech file of one job, in the private speech folder; deleted with this object.
class SpeechFile {
 public:
  SpeechFile(std::filesystem::path path, int fd) : path_(std::move(path)), fd_(fd) {}
  SpeechFile(SpeechFile&& other) noexcept;
  SpeechFile& operator=(SpeechFile&&) = delete;
  ~SpeechFile();
  const std::filesystem::path& path() const { return path_; }
  int fd() const { return fd_; }
  void closeForWriting();

 private:
  std::filesystem::path path_;
  int fd_ = -1;
};

class TranscriptionService {
 public:
  static TranscriptionService& shared();

  std::mutex lock;

  // Every language the speech service knows of: the ones whose model is installed, then all that
  // have a model here, installed or not. Never fails.
  NativeResult<std::pair<std::set<std::string>, std::set<std::string>>> onDeviceLocales();
  // The languages to offer, installed ones first, by name, and the one to preselect.
  NativeResult<CaptionLanguagesResult> captionLanguages(const std::set<std::string>& installed,
                                                        const std::set<std::string>& supported,
                                                        const std::vector<std::string>& preferred);
  // Runs a job to its end on the calling thread; `engine` stands in for the one the language
  // chooses.
  NativeResult<TranscriptResult> transcribe(const TranscribeParams& params,
                                            std::shared_ptr<SpeechEngine> engine = nullptr);
  // Marks the job cancelled; called with `lock` held.
  void cancel(const CancelTranscriptionParams& params);
  bool isCancelled(const std::string& jobId);
  void emitProgress(const std::string& jobId, double progress);
  // The engine for a language, or NotSupported saying why there is none.
  NativeResult<std::shared_ptr<SpeechEngine>> chooseEngine(const std::string& language);
  // Where the speech models are looked for; the packages' folder unless a test points elsewhere.
  // Set before any job or listing runs.
  void useModelFolder(std::filesystem::path folder) { modelFolder_ = std::move(folder); }

  // The private folder of speech files: "speech" in the program's cache folder, permission 0700.
  static NativeResult<std::filesystem::path> speechFolder();
  // A new speech file "{identifier}.speech-{UUID}.caf" made exclusively there, open for writing.
  static NativeResult<SpeechFile> createSpeechFile();
  // The media file's duration in seconds, 0 when it cannot be read.
  static double audioDuration(const std::filesystem::path& media);
  // Decodes every sound track of `media`, mixed to 16 kHz mono, into the speech file open at `fd`,
  // buffer by buffer, cancellation looked at before each; `progress` gets the seconds written.
  // Returns the seconds written.
  static NativeResult<double> extractAudio(const std::filesystem::path& media, int fd,
                                           const std::function<bool()>& isCancelled,
                                           const std::function<void(double seconds)>& progress);
  // Deletes the speech files left in `folder` by earlier runs; returns how many went.
  static std::size_t removeLeftoverAudio(const std::filesystem::path& folder);

 private:
  TranscriptionService() = default;
  void end(const std::string& jobId);

  std::set<std::string> cancelled_;
  std::set<std::string> running_;
  std::filesystem::path modelFolder_ = defaultModelFolder();
};

// Why no engine serves a language: the model the language would use is not installed, or the
// language has none here.
std::string unsupportedLanguageMessage(const std::string& bcpId, bool hasModel);

}  // namespace kovane::native
