#include "export/ExportJob.h"

#include <cstdio>
#include <random>

#include "EventEmitter.h"
#include "EventModels.h"

namespace kovane::native {
namespace {

// ".Demo (Edited).3f9a0c1d.mp4": hidden, unique, with the output's own extension.
std::filesystem::path workingPathFor(const std::filesystem::path& output) {
  static thread_local std::mt19937_64 random{std::random_device{}()};
  char tag[17];
  std::snprintf(tag, sizeof tag, "%016llx", static_cast<unsigned long long>(random()));
  const std::string name = "." + output.stem().string() + "." + tag + output.extension().string();
  return output.parent_path() / name;
}

}  // namespace

ExportJob::ExportJob(std::string id, std::filesystem::path output)
    : id_(std::move(id)), output_(std::move(output)), working_(workingPathFor(output_)) {}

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
  if (stop) stop();
}

bool ExportJob::attach(std::function<void()> stop) {
  std::lock_guard guard(lock_);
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
