#include "TranscriptionService.h"

#include <system_error>

#include "Log.h"
#include "NotBuilt.h"
#include "PathChecks.h"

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

NativeResult<TranscriptResult> TranscriptionService::transcribe(const TranscribeParams& params) {
  // The request's own checks come first, as they will once captions are built.
  if (params.jobId.empty()) return fail(ErrorCode::invalidRequest, "job_id must not be empty");
  auto file = validatedFileURL(params.path, "path");
  if (!file) return std::unexpected(file.error());
  if (auto exists = ensureFileExists(*file); !exists) return std::unexpected(exists.error());
  return notBuilt(kCaptions);
}

void TranscriptionService::cancel(const CancelTranscriptionParams& params) {
  cancelled_.insert(params.jobId);
}

std::size_t TranscriptionService::removeLeftoverAudio(const std::filesystem::path& folder) {
  const std::string prefix = std::string(kApplicationIdentifier) + ".speech-";
  const std::string suffix = ".caf";
  std::size_t removed = 0;
  // Runs on a thread nobody waits for: every step uses the error-code forms, so a folder that
  // cannot be read to its end ends the sweep instead of the process.
  std::error_code ec;
  std::filesystem::directory_iterator it(folder, ec);
  for (; !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name.size() < prefix.size() + suffix.size() || !name.starts_with(prefix) || !name.ends_with(suffix)) continue;
    std::error_code removeError;
    if (std::filesystem::remove(it->path(), removeError)) ++removed;
  }
  return removed;
}

}  // namespace kovane::native
