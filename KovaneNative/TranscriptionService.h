#pragma once

// On-device captions and their languages. The bridge holds `lock` around cancel.

#include <cstddef>
#include <filesystem>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "Models.h"
#include "ResultModels.h"

namespace kovane::native {

class TranscriptionService {
 public:
  static TranscriptionService& shared();

  std::mutex lock;

  // Long work, run off the request thread: the locales usable on this machine, then all supported.
  NativeResult<std::pair<std::set<std::string>, std::set<std::string>>> onDeviceLocales();
  NativeResult<CaptionLanguagesResult> captionLanguages(const std::set<std::string>& installed,
                                                        const std::set<std::string>& supported,
                                                        const std::vector<std::string>& preferred);
  NativeResult<TranscriptResult> transcribe(const TranscribeParams& params);
  // Marks the job cancelled; called with `lock` held.
  void cancel(const CancelTranscriptionParams& params);

  // Deletes the speech recogniser's leftover audio files in `folder` (names starting with the
  // application identifier and ".speech-", ending in ".caf"); returns how many went.
  static std::size_t removeLeftoverAudio(const std::filesystem::path& folder);

 private:
  TranscriptionService() = default;

  std::set<std::string> cancelled_;
};

}  // namespace kovane::native
