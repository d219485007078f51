/*
 * Runs caption jobs for recordings: it picks a language, has the native layer recognise the
 * speech, tidies the segments and stores the transcript. The job table in Core, guarded by its
 * mutex, ties each running job's identifier to its recording; transcribe adds the entry and
 * cancel_transcription searches it. The readers at the top turn native JSON into typed records and
 * stop at the first fault. Both transcribe and caption_languages refuse to go on while captions
 * are off in the settings.
 */
#include "ondevice/transcription.h"

#include <nlohmann/json.hpp>

#include "core/uuid.h"
#include "database/recording.h"
#include "platform/native/invoker.h"
#include "platform/native/record_reader.h"
#include "settings/settings_store.h"

namespace kovane::ondevice {
namespace {

constexpr std::string_view kCaptionsOff =
    "Captions are off. Turn on Captions in Settings \u203a Privacy \u203a On-device features \u2014 they run on this "
    "computer only.";

struct NativeTranscript {
  std::string language;
  std::string engine;
  std::vector<captions::CaptionSegment> segments;
};

// The list under `key`, each element read with `read`; the first fault names the key.
template <class T>
native::Fault read_list(const nlohmann::json& object, std::string_view key, std::vector<T>& out,
                        std::expected<T, std::string> (*read)(const nlohmann::json&)) {
  // A value that is not an object is treated like one without the key, so both give the "missing
  // field" message.
  const auto found = object.is_object() ? object.find(key) : object.end();
  if (found == object.end()) return "missing field `" + std::string(key) + "`";
  if (!found->is_array()) return "invalid type: " + native::describe(*found) + ", expected a sequence";
  for (const auto& element : *found) {
    auto item = read(element);
    // The key is added after the element's own message, so a bad segment reads as "... at
    // `segments`". Elements read before it stay in `out`; the callers drop the whole record on a
    // fault.
    if (!item) return item.error() + " at `" + std::string(key) + "`";
    out.push_back(std::move(*item));
  }
  return std::nullopt;
}

std::expected<captions::CaptionSegment, std::string> read_segment(const nlohmann::json& value) {
  captions::CaptionSegment segment;
  return native::RecordFields(value, "CaptionSegment")
      .required("start", segment.start)
      .required("end", segment.end)
      .required("text", segment.text)
      .finish(std::move(segment));
}

std::expected<CaptionLanguage, std::string> read_language(const nlohmann::json& value) {
  CaptionLanguage language;
  return native::RecordFields(value, "CaptionLanguage")
      .required("id", language.id)
      .required("name", language.name)
      .required("status", language.status)
      .finish(std::move(language));
}

// The plain fields are checked before the list, so a reply with a bad `language` and a bad segment
// reports the `language`. The segments need their own step because each one is a record with its
// own reader.
std::expected<NativeTranscript, std::string> read_native_transcript(const nlohmann::json& value) {
  NativeTranscript transcript;
  auto fault = native::RecordFields(value, "NativeTranscript")
                   .required("language", transcript.language)
                   .required("engine", transcript.engine)
                   .fault();
  if (!fault) fault = read_list(value, "segments", transcript.segments, read_segment);
  if (fault) return std::unexpected(*fault);
  return transcript;
}

std::expected<CaptionLanguages, std::string> read_caption_languages(const nlohmann::json& value) {
  CaptionLanguages result;
  // `default_id` may be missing without a fault, which leaves it empty; transcribe takes that to
  // mean no model is installed.
  auto fault = native::RecordFields(value, "CaptionLanguages").optional("default_id", result.default_id).fault();
  if (!fault) fault = read_list(value, "languages", result.languages, read_language);
  if (fault) return std::unexpected(*fault);
  return result;
}

// Works on settings the caller has already read, so the permission and the caption language come
// from the same snapshot.
AppStatus captions_allowed(const settings::Settings& settings) {
  if (!settings.on_device.captions) {
    return std::unexpected(AppError::make(AppErrorCode::InvalidState, std::string(kCaptionsOff)));
  }
  return {};
}

// The error_code overload reports a missing or unreadable path as false instead of throwing a
// filesystem error.
bool is_regular_file(const std::string& path) {
  std::error_code ec;
  return std::filesystem::is_regular_file(path, ec);
}

// The job's entry in Core.transcriptions, removed however the job ends.
class JobEntry {
 public:
  // Adds nothing to the table: transcribe inserts the entry itself, in the same locked block as
  // its duplicate check. The object keeps a reference, so the Core must outlive it.
  JobEntry(Core& core, std::string job_id) : core_(core), job_id_(std::move(job_id)) {}
  JobEntry(const JobEntry&) = delete;
  JobEntry& operator=(const JobEntry&) = delete;
  // Takes the table's mutex, so the object must not be destroyed in a block that already holds it.
  ~JobEntry() {
    std::lock_guard lock(core_.transcriptions->mutex);
    core_.transcriptions->jobs.erase(job_id_);
  }

 private:
  Core& core_;
  std::string job_id_;
};

}  // namespace

AppStatus check_captions_on(const Core& core) {
  return captions_allowed(settings::settings_snapshot(core));
}

std::string serialize_caption_languages(const CaptionLanguages& languages) {
  nlohmann::ordered_json list = nlohmann::ordered_json::array();
  for (const auto& l : languages.languages) list.push_back({{"id", l.id}, {"name", l.name}, {"status", l.status}});
  nlohmann::ordered_json out;
  out["languages"] = std::move(list);
  out["default_id"] = languages.default_id ? nlohmann::ordered_json(*languages.default_id) : nullptr;
  // Invalid UTF-8 in a name is written as the replacement character; the default handler would
  // throw.
  return out.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

runtime::Task<AppResult<CaptionLanguages>> caption_languages(CoreRef core) {
  const settings::Settings settings = settings::settings_snapshot(*core);
  if (auto allowed = captions_allowed(settings); !allowed) co_return std::unexpected(allowed.error());
  // The native call gets null when no language is saved, otherwise a list with that single
  // language.
  nlohmann::json preferred = nullptr;
  if (settings.on_device.caption_language) preferred = nlohmann::json::array({*settings.on_device.caption_language});
  nlohmann::json params = {{"preferred", std::move(preferred)}};
  auto languages = co_await native::native_call_as<CaptionLanguages>(core->native, std::string("caption_languages"),
                                                                     std::move(params), read_caption_languages);
  co_return languages;
}

runtime::Task<AppResult<captions::Transcript>> transcribe(CoreRef core, std::string recording_id,
                                                          std::optional<std::string> language) {
  const settings::Settings settings = settings::settings_snapshot(*core);
  if (auto allowed = captions_allowed(settings); !allowed) co_return std::unexpected(allowed.error());
  auto recording = database::recording_by_id(*core->db, recording_id);
  if (!recording) co_return std::unexpected(recording.error());
  if (!is_regular_file(recording->file_path)) {
    co_return std::unexpected(AppError::make(
        AppErrorCode::NotFound, "The recording file is missing, so there is no sound to make captions from."));
  }

  // An explicit language wins, then the saved one, then the native default. With no argument and
  // "en-US" saved, "en-US" is used and the language list is never requested.
  std::string chosen;
  if (language) {
    chosen = *language;
  } else if (settings.on_device.caption_language) {
    chosen = *settings.on_device.caption_language;
  } else {
    // This reads the settings again, so it can still refuse if captions were turned off since the
    // check above.
    auto languages = co_await caption_languages(core);
    if (!languages) co_return std::unexpected(languages.error());
    if (!languages->default_id) {
      co_return std::unexpected(AppError::not_supported(
          "No speech model for captions is installed on this computer. Install the pocketsphinx-en-us package."));
    }
    chosen = *languages->default_id;
  }
  // Checks the choice wherever it came from, the saved setting and the native default included.
  if (!captions::validate_caption_language(chosen)) {
    co_return std::unexpected(AppError::invalid_request("Choose the captions language again."));
  }

  const std::string job_id = new_uuid_v4();
  {
    // The search and the insertion share one lock; with two separate locks, two calls for the same
    // recording could both find it free. The block has no co_await, so the mutex is never held
    // while the coroutine is suspended.
    std::lock_guard lock(core->transcriptions->mutex);
    for (const auto& [job, recording_of_job] : core->transcriptions->jobs) {
      if (recording_of_job == recording_id) {
        co_return std::unexpected(
            AppError::make(AppErrorCode::InvalidState, "Captions are already being made for this recording."));
      }
    }
    core->transcriptions->jobs.emplace(job_id, recording_id);
  }
  // Starts as an error because the result has to be declared outside the block that fills it.
  AppResult<NativeTranscript> made = std::unexpected(AppError::task_failed());
  {
    // The entry lasts for the native call alone: it is removed at the end of this block, on
    // success, failure or exception, before anything is stored.
    const JobEntry entry(*core, job_id);
    nlohmann::json params = {{"job_id", job_id}, {"path", recording->file_path}, {"language", chosen}};
    made = co_await native::native_call_as<NativeTranscript>(core->native, std::string("transcribe"), std::move(params),
                                                             read_native_transcript);
  }
  if (!made) {
    AppError error = std::move(made.error());
    // A general Internal failure becomes the more specific TranscriptionFailed, with its message
    // kept; other codes pass through as they are.
    if (error.code == AppErrorCode::Internal) error.code = AppErrorCode::TranscriptionFailed;
    co_return std::unexpected(std::move(error));
  }

  const auto lines = captions::tidy_segments(std::move(made->segments));
  // Read after the recognition, so a style changed while it ran is kept. A recording without a
  // transcript gets the default style with burn-in on.
  auto current = database::load_transcript(*core->db, recording_id);
  if (!current) co_return std::unexpected(current.error());
  const captions::CaptionStyle style = *current ? (*current)->style : captions::CaptionStyle{};
  const bool burn_in = *current ? (*current)->burn_in : true;
  co_return database::store_transcript(*core->db, recording_id, made->language, made->engine, style, burn_in, lines);
}

runtime::Task<AppStatus> cancel_transcription(CoreRef core, std::string recording_id) {
  std::optional<std::string> job_id;
  {
    std::lock_guard lock(core->transcriptions->mutex);
    // The table is keyed by job, so the recording is searched for among the values. One match is
    // enough, since transcribe refuses a second job for the same recording.
    for (const auto& [job, recording_of_job] : core->transcriptions->jobs) {
      if (recording_of_job == recording_id) {
        // Copied out so that the lock is released before the native call is awaited; the entry may
        // be erased in the meantime.
        job_id = job;
        break;
      }
    }
  }
  if (!job_id) co_return std::unexpected(AppError::not_found("Captions being made"));
  nlohmann::json params = {{"job_id", *job_id}};
  auto cancelled = co_await native::native_call(core->native, std::string("cancel_transcription"), std::move(params));
  if (!cancelled) co_return std::unexpected(cancelled.error());
  co_return AppStatus{};
}

}  // namespace kovane::ondevice
