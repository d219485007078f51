#pragma once

// The journal of exports that end in the library, kept as rows of the session journal (state
// 'exporting', the output as both temporary and destination path): the native side renames the
// finished file into place before the host stores it, so a program that dies in between leaves a
// whole file the library does not know. The next start stores it, or says why it cannot. A quit
// stops every running export of the user's and marks its row (or a new one, with no destination,
// for an export that does not end in the library) 'stopped': the next start tells the user.

#include <optional>
#include <string>
#include <string_view>

#include "core/core.h"
#include "errors/app_error.h"
#include "export/job_table.h"
#include "runtime/runtime.h"

namespace kovane::exports {

// The journal row of a job.
std::string export_journal_id(std::string_view job_id);

// Whether a job's finished file becomes a library recording (and so is journalled).
bool ends_in_library(const ExportJobEntry& entry);

// A row in state 'exporting' for a job that ends in the library; none for other jobs.
AppStatus journal_export_started(const Core& core, const ExportJobEntry& entry);

// Ends a job's row ('failed' or 'cancelled') with the reason; a job without a row is no error.
void journal_export_ended(const Core& core, std::string_view job_id, std::string_view state,
                          std::optional<std::string_view> error);

// A row in state 'stopped' for a job the quit cancels, a new one for a job that had none (a GIF,
// a sound-only file), so that the next start can tell the user.
AppStatus journal_export_stopped_by_quit(const Core& core, const ExportJobEntry& entry);

// Settles the rows a previous run left 'exporting' or 'stopped': a file already stored is linked,
// a whole file at the output is stored in the library (when the export was to end there), and a
// row without one fails with the reason; one the quit stopped is told to the user and ends
// 'cancelled'.
runtime::Task<void> settle_interrupted_exports(CoreRef core);

}  // namespace kovane::exports
