#pragma once

// The export jobs of this run, by job identifier: each job as the page sees it and what its
// ending needs (the library title, the subtitle files, the waiter of an internal export). The
// table lives in memory only; its lock is held for map operations and copies, never across a
// native call, a wait, a send or an event.

#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/core.h"
#include "export/export_job.h"
#include "video/edits.h"

namespace kovane::exports {

// The subtitle files a finished export writes beside it: cues already on the exported timeline.
struct SubtitlePlan {
  std::vector<video::CaptionSegment> cues;
  bool srt = false;
  bool vtt = false;
  bool operator==(const SubtitlePlan&) const = default;
};

// The file an export wrote, as the native layer reported it.
struct ExportOutcome {
  std::string output_path;
  std::uint64_t file_size = 0;
  bool operator==(const ExportOutcome&) const = default;
};

// Hands an internal export's ending to its waiter; called at most once.
using ExportCompletion = std::function<void(AppResult<ExportOutcome>)>;

struct ExportJobEntry {
  ExportJob job;
  ExportCompletion completion;  // internal exports only
  std::string title;            // of the library recording a finished video becomes
  std::optional<SubtitlePlan> subtitles;
  std::chrono::steady_clock::time_point started;
  // Started by the program itself: never listed, emitted, revealed or stored in the library.
  bool internal = false;
  // Cancelled by the quit, whose journal row says so: the cancel's own ending leaves the row alone.
  bool stopped_by_quit = false;
};

struct ExportJobs {
  std::mutex mutex;
  std::unordered_map<std::string, ExportJobEntry> jobs;
};

// Puts the entry under `id`; returns the entry it replaced, if any. The caller holds the lock.
std::optional<ExportJobEntry> insert_export_job(std::unordered_map<std::string, ExportJobEntry>& jobs, std::string id,
                                                ExportJobEntry entry);

// Changes a copy of the job under the table's lock and, when `change` returns true, stores it and
// (unless the job is internal) emits "export://updated" with it after the lock is released. An
// unknown job id does nothing. Returns whether the job changed.
bool update_export_job(const Core& core, const std::string& job_id,
                       const std::function<bool(ExportJobEntry&, ExportJob&)>& change);

}  // namespace kovane::exports
