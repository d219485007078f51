#pragma once

// One running export, a single recording's or a project's. The registry holds it from its
// registration to its one ending; the job's own thread works on it and cancel_export reaches it
// from a bridge thread, so its flag and the writer's stop sit behind its lock.

#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "bridge/NativeError.h"
#include "platform/files/WorkingFile.h"

namespace kovane::native {

class ExportJob {
 public:
  ExportJob(std::string id, std::filesystem::path output);

  const std::string& id() const { return id_; }
  // The file the job delivers; nothing is written there until the export is complete.
  const std::filesystem::path& outputURL() const { return output_; }
  // The hidden working file beside it that the writers fill (made by prepare): published onto the
  // output at the end, deleted on failure. A writer that delivers the output itself says so.
  NativeStatus prepare();
  const std::filesystem::path& workingPath() const;
  void deliveredByWriter() { deliveredByWriter_ = true; }
  // The working file takes the output's name, never replacing what is there.
  NativeStatus deliver();
  void discard();

  bool cancelled() const;
  // Sets the flag (once, for good) and stops the attached writer, outside the lock.
  void cancel();
  // Attaches the running writer's stop; false, and nothing attached, when the job was cancelled
  // already (the writer then ends with cancelledError()).
  bool attach(std::function<void()> stop);
  void detach();

  // Sends export_progress for this job.
  void emitProgress(double fraction) const;

  // What the written source left out, for its finished event; only the job's own thread keeps
  // and reads them.
  void keepWarnings(std::vector<std::string> sentences) { warnings_ = std::move(sentences); }
  const std::vector<std::string>& warnings() const { return warnings_; }

 private:
  std::string id_;
  std::filesystem::path output_;
  std::optional<files::WorkingFile> working_;
  bool deliveredByWriter_ = false;
  std::vector<std::string> warnings_;
  mutable std::mutex lock_;
  bool cancelled_ = false;
  std::function<void()> stop_;
};

// Cancelled "The export was cancelled".
NativeError cancelledError();

}  // namespace kovane::native
