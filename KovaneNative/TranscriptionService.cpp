#include "TranscriptionService.h"

#include <system_error>

#include "Log.h"
#include "NotBuilt.h"

namespace kovane::native {

TranscriptionService& TranscriptionService::shared() {
  static TranscriptionService* service = new TranscriptionService();
  return *service;
}

NativeResult<std::pair<std::set<std::string>, std::set<std::string>>> TranscriptionService::onDeviceLocales() {
  return notBuilt(kCaptions);
}

NativeResult<CaptionLanguagesResult> TranscriptionService::captionLanguages(const std::set<std::string>&,
                                                                            const std::set<std::string>&,
                                                                            const std::vector<std::string>&) {
  return notBuilt(kCaptions);
}

NativeResult<TranscriptResult> TranscriptionService::transcribe(const TranscribeParams&) {
  return notBuilt(kCaptions);
}

void TranscriptionService::cancel(const CancelTranscriptionParams& params) {
  cancelled_.insert(params.jobId);
}

std::size_t TranscriptionService::removeLeftoverAudio(const std::filesystem::path& folder) {
  const std::string prefix = std::string(kApplicationIdentifier) + ".speech-";
  const std::string suffix = ".caf";
  std::size_t removed = 0;
  std::error_code ec;
  std::filesystem::directory_iterator it(folder, ec);
  if (ec) return 0;
  for (const auto& entry : it) {
    const std::string name = entry.path().filename().string();
    if (name.size() < prefix.size() + suffix.size() || !name.starts_with(prefix) || !name.ends_with(suffix)) continue;
    std::error_code removeError;
    if (std::filesystem::remove(entry.path(), removeError)) ++removed;
  }
  return removed;
}

}  // namespace kovane::native
