/*
 * Carries an export from its working file to the output: prepare makes the file, a writer fills it
 * between attach and detach, and deliver publishes it or discard removes it, while cancel may come
 * from another thread at any point.
 */
#include "export/ExportJob.h"

#include "bridge/EventEmitter.h"
#include "bridge/EventModels.h"

namespace kovane::native {
ExportJob::ExportJob(std::string id, std::filesystem::path output) : id_(std::move(id)), output_(std::move(output)) {}

NativeStatus ExportJob::prepare() {
  auto working = files::WorkingFile::beside(output_);
  if (!working) return std::unexpected(working.error());
  working_.emplace(std::move(*working));
  return {};
}

const std::filesystem::path& ExportJob::workingPath() const {
  // Static because a reference is returned, which must outlive the call when there is no working
  // file.
  static const std::filesystem::path none;
  return working_ ? working_->path() : none;
}

NativeStatus ExportJob::deliver() {
  if (deliveredByWriter_) {
    discard();
    return {};
  }
  if (!working_) return std::unexpected(NativeError(ErrorCode::exportFailed, "The export failed: nothing was written"));
  return working_->publish(files::AtTarget::keep);
}

void ExportJob::discard() {
  if (working_) working_->discard();
}

bool ExportJob::cancelled() const {
  std::lock_guard guard(lock_);
  return cancelled_;
}

void ExportJob::cancel() {
  std::function<void()> stop;
  {
    std::lock_guard guard(lock_);
    cancelled_ = true;
    stop = stop_;
  }
  // Called on a copy and without the lock, so a stop that leads to detach or cancelled() does not
  // deadlock.
  if (stop) stop();
}

bool ExportJob::attach(std::function<void()> stop) {
  std::lock_guard guard(lock_);
  // Test and store share one lock with cancel: either cancel finds this stop, or attach sees the
  // flag, so no cancellation is lost between them.
  if (cancelled_) return false;
  stop_ = std::move(stop);
  return true;
}

void ExportJob::detach() {
  std::lock_guard guard(lock_);
  stop_ = nullptr;
}

void ExportJob::emitProgress(double fraction) const {
  EventEmitter::shared().emit(ExportProgressEvent{id_, fraction});
}

NativeError cancelledError() {
  return NativeError(ErrorCode::cancelled, "The export was cancelled");
}

}  // namespace kovane::native
