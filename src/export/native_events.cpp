/*
 * Turns the native exporter's JSON events into changes of the job table. handle_native_event picks
 * a reader by the event's name, and the reader gives back either a whole record or the fault that
 * stopped it. Progress and failure are applied in place through update_export_job, while a
 * finished event is passed to finish as a task. An event with another name changes nothing.
 */
#include "export/native_events.h"

#include <algorithm>

#include "core/payload_reader.h"
#include "core/unicode_text.h"
#include "export/export_journal.h"
#include "export/finish.h"
#include "export/internal_export.h"
#include "export/job_table.h"
#include "logging/log.h"
#include "platform/native/invoker.h"
#include "runtime/freed_memory.h"

namespace kovane::exports {
namespace {

constexpr std::string_view kTarget = "kovane_capture_lib::export";
// The renderer has a handful of sentences; anything past these bounds is not one of them.
constexpr std::size_t kMostWarnings = 16;
// Compared with size(), so this is a limit in bytes: a sentence in a script of three bytes a
// character reaches it after about 341 characters.
constexpr std::size_t kLongestWarning = 1024;

// The readers build their whole record first and ask the reader for its fault only here, so a
// record with a field that failed to read never reaches a caller.
template <class T>
std::expected<T, std::string> finish_reading(const PayloadReader& reader, T record) {
  if (!reader.ok()) return std::unexpected(reader.fault());
  return record;
}

AppError export_error(const ExportFailedEvent& event) {
  return export_failure(event.code, event.message);
}

}  // namespace

std::expected<ExportProgressEvent, std::string> read_export_progress_event(const nlohmann::json& data) {
  PayloadReader reader(data);
  ExportProgressEvent event{
      .job_id = reader.required<std::string>("job_id"),
      .progress = reader.required<double>("progress"),
  };
  return finish_reading(reader, std::move(event));
}

std::expected<ExportFinishedEvent, std::string> read_export_finished_event(const nlohmann::json& data) {
  PayloadReader reader(data);
  ExportFinishedEvent event{
      .job_id = reader.required<std::string>("job_id"),
      .output_path = reader.required<std::string>("output_path"),
      .file_size = reader.required<std::uint64_t>("file_size"),
      .warnings = reader.optional<std::vector<std::string>>("warnings").value_or(std::vector<std::string>()),
  };
  // Too many or too long sentences are cut down instead of making the event unreadable, because a
  // finished export must not be lost over its warnings. Of 20 sentences the first 16 stay.
  if (event.warnings.size() > kMostWarnings) event.warnings.resize(kMostWarnings);
  for (auto& sentence : event.warnings) {
    // The prefix becomes a string of its own before the assignment, since it may point into the
    // sentence being overwritten.
    if (sentence.size() > kLongestWarning) sentence = std::string(text::utf8_prefix(sentence, kLongestWarning));
  }
  return finish_reading(reader, std::move(event));
}

std::expected<ExportFailedEvent, std::string> read_export_failed_event(const nlohmann::json& data) {
  PayloadReader reader(data);
  ExportFailedEvent event{
      .job_id = reader.required<std::string>("job_id"),
      .code = reader.required<std::string>("code"),
      .message = reader.required<std::string>("message"),
  };
  return finish_reading(reader, std::move(event));
}

void handle_native_event(const CoreRef& core, native::NativeEvent event) {
  // A payload that does not read leaves its job as it was; the log says so.
  auto unreadable = [&](const std::string& fault) {
    log::warn(kTarget, "export event `{}` could not be read: {}", event.event, fault);
  };
  if (event.event == "export_progress") {
    auto progress = read_export_progress_event(event.data);
    if (!progress) return unreadable(progress.error());
    // The state is looked at inside the callback, so a progress event that comes after the job has
    // ended leaves its state, progress and estimate alone.
    update_export_job(*core, progress->job_id, [&](ExportJobEntry& entry, ExportJob& job) {
      if (job.state != ExportJobState::Running) return false;
      // A progress that is not a number is kept as it came and goes out as null.
      const double p = std::clamp(progress->progress, 0.0, 1.0);
      const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - entry.started).count();
      job.estimated_seconds_remaining.reset();
      // Assumes the average pace so far goes on: 30 seconds for a progress of 0.25 leave 0.75 * 30
      // / 0.25 = 90 seconds. Below 2 % or within the first second there is no estimate, which also
      // keeps the divisor away from zero; a NaN progress fails the comparison and gets none
      // either.
      if (p >= 0.02 && elapsed >= 1) job.estimated_seconds_remaining = (1 - p) * elapsed / p;
      job.progress = p;
      return true;
    });
  } else if (event.event == "export_failed") {
    auto failed = read_export_failed_event(event.data);
    if (!failed) return unreadable(failed.error());
    const AppError error = export_error(*failed);
    // Both are filled by the callback below. For a job id the table does not hold they keep these
    // values, so nothing is journalled and no completion is called.
    ExportCompletion completion;
    bool journalled = false;
    update_export_job(*core, failed->job_id, [&](ExportJobEntry& entry, ExportJob& job) {
      // A cancelled export also arrives as "export_failed"; only its code tells it from a real
      // failure.
      job.state = error.code == AppErrorCode::Cancelled ? ExportJobState::Cancelled : ExportJobState::Failed;
      job.error = error;
      job.estimated_seconds_remaining.reset();
      // Taken out of the entry, so that a repeated failure event finds no completion to call
      // again. The call itself waits until update_export_job has returned and the journal is
      // written.
      completion = std::exchange(entry.completion, nullptr);
      journalled = ends_in_library(entry) && !entry.stopped_by_quit;
      return true;
    });
    if (journalled) {
      journal_export_ended(*core, failed->job_id, error.code == AppErrorCode::Cancelled ? "cancelled" : "failed",
                           error.message);
    }
    if (completion) completion(std::unexpected(error));
    // A native job ends once its pictures are freed; their memory goes back now.
    runtime::return_freed_memory();
  } else if (event.event == "export_finished") {
    auto finished = read_export_finished_event(event.data);
    if (!finished) return unreadable(finished.error());
    runtime::spawn(finish(core, std::move(finished->job_id), std::move(finished->output_path), finished->file_size,
                          std::move(finished->warnings)));
    runtime::return_freed_memory();  // as after a failure
  }
}

}  // namespace kovane::exports
