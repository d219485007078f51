#include "export/finish.h"

#include "export/job_table.h"
#include "logging/log.h"

namespace kovane::exports {

runtime::Task<void> finish(CoreRef core, std::string job_id, std::string output_path, std::uint64_t /*file_size*/) {
  update_export_job(*core, job_id, [&](ExportJob& job) {
    if (output_path != job.output_path) {
      log::error("kovane_capture_lib::export", "native export wrote to an unexpected path; ignoring result");
      job.state = ExportJobState::Failed;
      job.error =
          AppError{AppErrorCode::ExportFailed, "The export was written somewhere unexpected and was discarded."};
    } else {
      job.state = ExportJobState::Completed;
      job.progress = 1;
    }
    job.estimated_seconds_remaining.reset();
    return true;
  });
  co_return;
}

}  // namespace kovane::exports
