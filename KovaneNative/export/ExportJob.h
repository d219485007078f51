#pragma once

// One running export, a single recording's or a project's. The registry holds it from its
// registration to its one ending; the job's own thread works on it and cancel_export reaches it
// from a bridge thread, so its flag and the writer's stop sit behind its lock.

#include <filesystem>
#include <functional>
#include <mutex>
#include <string>

#include "NativeError.h"

namespace kovane::native {

class ExportJob {
 public:
  ExportJob(std::string id, std::filesystem::path output);

  const std::string& id() const { return id_; }
  // The file the job delivers; nothing is written there until the export is complete.
  const std::filesystem::path& outputURL() const { return output_; }
  // The hidden file beside it that the writers fill; renamed onto the output at the end, removed
  // on failure.
  const std::filesystem::path& workingPath() const { return working_; }

  bool cancelled() const;
  // Sets the flag (once, for good) and stops the attached writer, outside the lock.
  void cancel();
  // Attaches the running writer's stop; false, and nothing attached, when the job was cancelled
  // already (the writer then ends with cancelledError()).
  bool attach(std::function<void()> stop);
  void detach();

  // Sends export_progress for this job.
  void emitProgress(double fraction) const;

 private:
  std::string id_;
  std::filesystem::path output_;
  std::filesystem::path working_;
  mutable std::mutex lock_;
  bool cancelled_ = false;
  std::function<void()> stop_;
};

// Cancelled "The export was cancelled".
NativeError cancelledError();

}  // namespace kovane::native
