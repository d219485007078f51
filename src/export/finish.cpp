/*
 * Brings a written export to its end: stores the file as a recording where that applies, writes
 * its subtitle files, updates the job and tells whoever waits. finish() takes what it needs out of
 * the job table, works without the lock while it probes and stores, then looks the job up again to
 * record the result. The waiter and the page hear of it after the lock is released.
 */
#include "export/finish.h"

#include <algorithm>
#include <filesystem>
#include <optional>

#include <nlohmann/json.hpp>

#include "core/events.h"
#include "database/recording.h"
#include "export/export_journal.h"
#include "export/job_table.h"
#include "export/subtitles.h"
#include "logging/log.h"
#include "platform/host.h"
#include "platform/native/media.h"
#include "recorder/journal.h"
#include "recorder/store.h"
#include "settings/settings_store.h"

namespace kovane::exports {
namespace {

constexpr std::string_view kTarget = "kovane_capture_lib::export";

// What the finish needs of the job, taken under the table's lock.
struct Finishing {
  std::string recording_id;
  std::string output_path;
  ExportPreset preset = ExportPreset::HighQuality;
  std::string title;
  std::optional<SubtitlePlan> subtitles;
  ExportCompletion completion;
  bool internal = false;
  bool in_library = false;
};

// Copies the plain fields, because the entry stays in the table and is updated later, but takes
// the subtitle plan and the completion out of it. A later call for the same job finds neither,
// which keeps the completion to one call. Empty when the job is not in the table.
std::optional<Finishing> take_finishing(const Core& core, const std::string& job_id) {
  std::lock_guard lock(core.export_jobs->mutex);
  auto found = core.export_jobs->jobs.find(job_id);
  if (found == core.export_jobs->jobs.end()) return std::nullopt;
  ExportJobEntry& entry = found->second;
  return Finishing{entry.job.recording_id,
                   entry.job.output_path,
                   entry.job.preset,
                   entry.title,
                   std::exchange(entry.subtitles, std::nullopt),
                   std::exchange(entry.completion, nullptr),
                   entry.internal,
                   ends_in_library(entry)};
}

// The job's one warning: the sentences one after another.
std::optional<std::string> joined_warning(const std::vector<std::string>& sentences) {
  if (sentences.empty()) return std::nullopt;
  std::string joined;
  // A space goes in only when something stands before it: "A." and "B." become "A. B.".
  for (const auto& sentence : sentences) joined += (joined.empty() ? "" : " ") + sentence;
  return joined;
}

}  // namespace

runtime::Task<AppResult<std::string>> store_exported_video(CoreRef core, ExportedVideo video) {
  auto probed = co_await native::probe_media(core->native, video.output_path);
  if (!probed) co_return std::unexpected(probed.error());
  std::optional<database::Recording> source;
  // A source that cannot be found is no error: the video is stored without a link to it.
  if (auto found = database::recording_by_id(*core->db, video.recording_id); found) source = std::move(*found);
  std::error_code ec;
  const auto on_disk = std::filesystem::file_size(video.output_path, ec);
  recorder::NewRecording values;
  values.session_id = std::move(video.journal_id);
  values.source_recording_id = source ? std::optional<std::string>(source->id) : std::nullopt;
  values.file_path = video.output_path;
  values.title = video.title;
  values.duration = probed->duration_seconds;
  values.width = probed->width;
  values.height = probed->height;
  values.fps = probed->fps;
  values.codec = probed->codec;
  // The larger size wins: 1000 reported and 1200 on disk give 1200. When the disk size cannot be
  // read, `on_disk` holds no usable value and the reported size stands alone.
  values.file_size = ec ? video.file_size : std::max<std::uint64_t>(video.file_size, on_disk);
  values.audio_enabled = probed->has_audio;
  // True only when the file has sound and its source was recorded with a microphone; without a
  // source it is false.
  values.microphone_enabled = probed->has_audio && source && source->microphone_enabled;
  values.status = database::RecordingStatus::Completed;
  auto stored = co_await recorder::store_recording(core, std::move(values));
  if (!stored) co_return std::unexpected(stored.error());
  if (core->host) core->host->allow_media_path(std::filesystem::path(video.output_path).parent_path().string());
  co_return stored->id;
}

runtime::Task<void> finish(CoreRef core, std::string job_id, std::string output_path, std::uint64_t file_size,
                           std::vector<std::string> warnings) {
  auto taken = take_finishing(*core, job_id);
  if (!taken) co_return;
  Finishing& job = *taken;

  // Three results share this value: an error, success with a recording identifier, and success
  // with an empty optional for an export that makes no recording. It starts as the last, so a job
  // outside the library needs no branch of its own below.
  AppResult<std::optional<std::string>> outcome = std::optional<std::string>();
  if (output_path != job.output_path) {
    log::error(kTarget, "native export wrote to an unexpected path; ignoring result");
    outcome = std::unexpected(
        AppError{AppErrorCode::ExportFailed, "The export was written somewhere unexpected and was discarded."});
  } else if (job.in_library) {
    // Named first: a temporary inside a co_await expression is not safe with this compiler.
    ExportedVideo video{job.recording_id, job.output_path, job.title, file_size, export_journal_id(job_id)};
    auto stored = co_await store_exported_video(core, std::move(video));
    if (stored) {
      outcome = std::optional<std::string>(std::move(*stored));
    } else {
      outcome = std::unexpected(std::move(stored.error()));
    }
  }
  if (job.in_library) {
    if (outcome && *outcome) {
      (void)recorder::journal_link_recording(*core->db, export_journal_id(job_id), "completed", **outcome);
    } else if (!outcome) {
      // Reached for a wrong output path as well as for a failed store, so both give the row their
      // reason.
      journal_export_ended(*core, job_id, "failed", outcome.error().message);
    }
  }
  SubtitleFiles subtitles;
  // Written before the job is marked completed, so that the update the page gets already carries
  // the paths and the warning. A failed export writes none.
  if (outcome && job.subtitles) subtitles = write_subtitle_files(job.output_path, *job.subtitles);
  if (subtitles.warning) warnings.push_back(std::move(*subtitles.warning));

  std::optional<ExportJob> finished;
  bool completed = false;
  {
    std::lock_guard lock(core->export_jobs->mutex);
    auto found = core->export_jobs->jobs.find(job_id);
    // The lock was free while the file was stored, so the entry may be gone by now; then no state
    // is set and no event sent.
    if (found == core->export_jobs->jobs.end()) co_return;
    ExportJob& updated = found->second.job;
    if (outcome) {
      updated.state = ExportJobState::Completed;
      updated.progress = 1;
      updated.result_recording_id = *outcome;
      updated.subtitle_paths = subtitles.written;
      updated.warning = joined_warning(warnings);
      completed = true;
    } else {
      updated.state = ExportJobState::Failed;
      updated.error = outcome.error();
    }
    updated.estimated_seconds_remaining.reset();
    // Stays empty for an internal export, which ends the function once its completion has been
    // called.
    if (!job.internal) finished = clone_export_job(updated);
  }
  if (job.completion) {
    if (outcome) {
      job.completion(ExportOutcome{output_path, file_size});
    } else {
      job.completion(std::unexpected(outcome.error()));
    }
  }
  if (!finished) co_return;
  emit_export_updated(*core, *finished);
  if (!completed) co_return;
  if (outcome && *outcome) emit_app_event(*core, "library://changed", nlohmann::json{{"kind", "recordings"}});
  const settings::Settings settings = settings::current_settings(*core);
  if (core->host && settings.notifications.enabled && settings.notifications.recording_completed) {
    core->host->notify("Export completed.", std::filesystem::path(output_path).filename().string());
  }
}

}  // namespace kovane::exports
