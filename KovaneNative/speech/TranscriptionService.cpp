/*
 * Runs caption jobs and lists the languages they can be made in. A job is checked, entered in
 * running_, given an engine, run on the calling thread and removed again by end(). Cancelling only
 * leaves a mark in cancelled_, which the job looks at when it starts, through the callback its
 * engine gets, and once more before it hands over a result. Every return after a job has been
 * entered must take its id out again, or later calls with that id are refused as already running.
 */
#include "speech/TranscriptionService.h"

#include <algorithm>
#include <cctype>

#include "bridge/EventEmitter.h"
#include "bridge/EventModels.h"
#include "bridge/PathChecks.h"
#include "speech/PocketSphinxEngine.h"
#include "speech/SpeechLanguages.h"

namespace kovane::native {
namespace {

// Cancellations for jobs that never began are forgotten beyond this many.
constexpr std::size_t kMostPendingCancellations = 256;

// Added to every listing. One that is in neither set given to captionLanguages is shown as
// unsupported, as hi-IN is when only en-US has a model.
constexpr std::array<std::string_view, 5> kAlwaysOffered{"en-US", "hi-IN", "ml-IN", "ta-IN", "ar-SA"};

std::string lowered(std::string_view text) {
  std::string out(text);
  for (auto& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// The installed language a preferred entry asks for: the same id, else one of its base language.
std::optional<std::string> matchPreferred(const std::string& entry, const std::vector<std::string>& candidates) {
  // Entries may use underscores and any case. With only en-US installed, "en_GB" finds no equal
  // id, falls back to the base "en" and matches en-US.
  std::string wanted = entry;
  std::replace(wanted.begin(), wanted.end(), '_', '-');
  const std::string wantedLower = lowered(wanted);
  for (const auto& candidate : candidates) {
    if (lowered(candidate) == wantedLower) return candidate;
  }
  std::string base = wanted;
  std::size_t start = 0;
  // Takes the first non-empty part as the base, so a leading hyphen is skipped. An empty entry
  // leaves the base empty and matches no real id.
  while (start <= wanted.size()) {
    const auto dash = wanted.find('-', start);
    const std::string part = wanted.substr(start, dash == std::string::npos ? std::string::npos : dash - start);
    if (!part.empty()) {
      base = lowered(part);
      break;
    }
    if (dash == std::string::npos) break;
    start = dash + 1;
  }
  for (const auto& candidate : candidates) {
    const std::string lower = lowered(candidate);
    // The hyphen keeps a short base from matching a longer language code that merely begins with
    // the same letters.
    if (lower == base || lower.starts_with(base + "-")) return candidate;
  }
  return std::nullopt;
}

}  // namespace

TranscriptionService& TranscriptionService::shared() {
  // Made on first use and not deleted, so no destructor runs at exit while another thread may
  // still be in a job.
  static TranscriptionService* service = new TranscriptionService();
  return *service;
}

std::string unsupportedLanguageMessage(const std::string& bcpId, bool hasModel) {
  if (hasModel) {
    const auto model = languageModel(bcpId);
    return englishName(bcpId) + ": its speech model isn't installed on this computer. Install the " +
           std::string(model ? model->package : "speech model") +
           " package; kovane capture never downloads it and never sends your sound anywhere.";
  }
  return englishName(bcpId) +
         " has no on-device speech recognition on this computer, so captions can't be made in it "
         "here.";
}

NativeResult<std::pair<std::set<std::string>, std::set<std::string>>> TranscriptionService::onDeviceLocales() {
  // A language with a model here can be recognised once its package is installed.
  std::set<std::string> installed, supported;
  for (const auto id : languagesWithModels()) {
    supported.emplace(id);
    if (auto model = languageModel(id, modelFolder_); model && model->model.installed()) installed.emplace(id);
  }
  return std::pair{installed, supported};
}

// The set union removes duplicates, and each id gets one status, with installed taking precedence
// over supported. With nothing installed no default is chosen and defaultId keeps its initial
// value.
NativeResult<CaptionLanguagesResult> TranscriptionService::captionLanguages(const std::set<std::string>& installed,
                                                                            const std::set<std::string>& supported,
                                                                            const std::vector<std::string>& preferred) {
  std::set<std::string> ids = supported;
  ids.insert(installed.begin(), installed.end());
  ids.insert(kAlwaysOffered.begin(), kAlwaysOffered.end());
  CaptionLanguagesResult result;
  for (const auto& id : ids) {
    const char* status = installed.contains(id)   ? "installed"
                         : supported.contains(id) ? "not_installed"
                                                  : "unsupported";
    result.languages.push_back({id, englishName(id), status});
  }
  // With en-US alone installed, "English (United States)" comes before "Arabic (Saudi Arabia)";
  // the rest follow by name. Equal names keep the id order of the set.
  std::stable_sort(result.languages.begin(), result.languages.end(),
                   [](const CaptionLanguage& a, const CaptionLanguage& b) {
                     const bool aInstalled = a.status == "installed", bInstalled = b.status == "installed";
                     if (aInstalled != bInstalled) return aInstalled;
                     return a.name < b.name;
                   });
  // Only installed languages can become the default. They keep the sorted order, so "first" below
  // means first by name.
  std::vector<std::string> candidates;
  for (const auto& language : result.languages) {
    if (language.status == "installed") candidates.push_back(language.id);
  }
  // The order of the preferred entries decides: a base-language match for the first entry wins
  // over an exact match for the second.
  for (const auto& entry : preferred) {
    if (auto match = matchPreferred(entry, candidates)) {
      result.defaultId = *match;
      return result;
    }
  }
  if (std::find(candidates.begin(), candidates.end(), "en-US") != candidates.end()) {
    result.defaultId = "en-US";
  } else if (auto english = std::find_if(candidates.begin(), candidates.end(),
                                         [](const std::string& id) { return id.starts_with("en"); });
             english != candidates.end()) {
    result.defaultId = *english;
  } else if (!candidates.empty()) {
    result.defaultId = candidates.front();
  }
  return result;
}

// The id is normalised before the lookup, so "en_us" finds the en-US model. The error tells a
// model that is not installed from a language that has none.
NativeResult<std::shared_ptr<SpeechEngine>> TranscriptionService::chooseEngine(const std::string& language) {
  const std::string id = bcpIdentifier(language);
  const auto model = languageModel(id, modelFolder_);
  if (model && model->model.installed()) return std::make_shared<PocketSphinxEngine>(model->model);
  return fail(ErrorCode::notSupported, unsupportedLanguageMessage(id, model.has_value()));
}

// Must not take the lock itself, because the caller holds it and std::mutex is not recursive. A
// mark for a job that has not begun is kept, and transcribe uses it up when that job starts.
void TranscriptionService::cancel(const CancelTranscriptionParams& params) {
  // The set is trimmed only on a later call: with 257 marks and no job running, all 257 go and the
  // new one is then added.
  if (cancelled_.size() > kMostPendingCancellations) {
    // Forgetting the mark of a job under way would let it run on: only marks for no running job go.
    std::erase_if(cancelled_, [&](const std::string& id) { return !running_.contains(id); });
  }
  cancelled_.insert(params.jobId);
}

bool TranscriptionService::isCancelled(const std::string& jobId) {
  // Takes the lock, so calling this with it already held would lock the mutex twice on one thread.
  std::lock_guard guard(lock);
  return cancelled_.contains(jobId);
}

void TranscriptionService::emitProgress(const std::string& jobId, double progress) {
  EventEmitter::shared().emit(TranscriptionProgressEvent{jobId, progress});
}

// Clears both marks together, so the id can be used again and a cancel meant for this job does not
// stop the next one.
void TranscriptionService::end(const std::string& jobId) {
  std::lock_guard guard(lock);
  running_.erase(jobId);
  cancelled_.erase(jobId);
}

NativeResult<TranscriptResult> TranscriptionService::transcribe(const TranscribeParams& params,
                                                                std::shared_ptr<SpeechEngine> engine) {
  if (params.jobId.empty()) return fail(ErrorCode::invalidRequest, "job_id must not be empty");
  auto file = validatedFileURL(params.path, "path");
  if (!file) return std::unexpected(file.error());
  if (auto exists = ensureFileExists(*file); !exists) return std::unexpected(exists.error());
  {
    // One lock covers the check and the insert, so two calls with the same id cannot both start.
    // It is released before the engine runs, which lets cancel get in during the job.
    std::lock_guard guard(lock);
    if (running_.contains(params.jobId)) {
      return fail(ErrorCode::invalidState, "Captions are already being made for this job");
    }
    running_.insert(params.jobId);
    // The job was cancelled before it began. The sets are cleared by hand because end() would lock
    // the mutex again.
    if (cancelled_.contains(params.jobId)) {
      running_.erase(params.jobId);
      cancelled_.erase(params.jobId);
      return std::unexpected(captionsCancelled());
    }
  }
  // An engine passed in skips chooseEngine, and with it the check for an installed model.
  if (!engine) {
    auto chosen = chooseEngine(params.language);
    if (!chosen) {
      end(params.jobId);
      return std::unexpected(chosen.error());
    }
    engine = std::move(*chosen);
  }
  // The callbacks hold their own copies of the id, so they do not depend on the lifetime of
  // params.
  const std::string jobId = params.jobId;
  auto pieces = engine->transcribe(
      *file, params.language, [this, jobId](double progress) { emitProgress(jobId, progress); },
      [this, jobId] { return isCancelled(jobId); });
  if (!pieces) {
    end(jobId);
    return std::unexpected(
        NativeError::from(pieces.error(), ErrorCode::transcriptionFailed, "Captions couldn't be made"));
  }
  // An engine may finish without having noticed a late cancel, so its pieces are dropped here. A
  // cancel that comes after this check no longer stops the result, and end() clears its mark.
  if (isCancelled(jobId)) {
    end(jobId);
    return std::unexpected(captionsCancelled());
  }
  // The language goes back as the caller wrote it, not in its normalised form.
  TranscriptResult result{params.language, std::string(engine->engineId()), render::captionSegments(*pieces)};
  end(jobId);
  return result;
}

}  // namespace kovane::native
