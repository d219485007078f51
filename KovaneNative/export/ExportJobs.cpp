#include "media/MediaService.h"

// Export jobs, single frames and sequences. A job is registered under the host's id, runs on a
// thread of its own and speaks only through its events: progress, then exactly one of finished
// or failed. It writes a hidden file beside its output and renames it into place only when it is
// complete, so the output path never holds half a file and a failure removes only what the job
// itself wrote.

#include <algorithm>
#include <cmath>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "bridge/EventEmitter.h"
#include "bridge/Log.h"
#include "bridge/PathChecks.h"
#include "export/ExportJob.h"
#include "export/FrameExport.h"
#include "export/SequenceExport.h"
#include "export/VideoExport.h"

namespace kovane::native {
namespace {

// The running exports by job id, and the threads of jobs that have ended, joined on the next
// registration (a job cannot join its own thread).
class ExportRegistry {
 public:
  static ExportRegistry& shared() {
    static ExportRegistry registry;
    return registry;
  }

  NativeResult<std::shared_ptr<ExportJob>> registerJob(std::string id, std::filesystem::path output) {
    std::lock_guard lock(jobsLock_);
    reapLocked();
    if (jobs_.contains(id)) return fail(ErrorCode::invalidState, "An export with this job_id is already running");
    auto job = std::make_shared<ExportJob>(id, std::move(output));
    jobs_.emplace(std::move(id), job);
    return job;
  }

  template <class Body>
  void start(std::shared_ptr<ExportJob> job, Body body) {
    std::lock_guard lock(jobsLock_);
    threads_.emplace_back([job, body = std::move(body)] { runJob(*job, body); });
  }

  void remove(const std::string& id) {
    std::lock_guard lock(jobsLock_);
    jobs_.erase(id);
    ended_.push_back(std::this_thread::get_id());
  }

  std::shared_ptr<ExportJob> find(const std::string& id) {
    std::lock_guard lock(jobsLock_);
    auto found = jobs_.find(id);
    return found == jobs_.end() ? nullptr : found->second;
  }

  ~ExportRegistry() {
    std::lock_guard lock(jobsLock_);
    for (auto& [id, job] : jobs_) job->cancel();
    for (auto& thread : threads_) thread.request_stop();
  }

 private:
  template <class Body>
  static void runJob(ExportJob& job, const Body& body) {
    NativeStatus done = [&]() -> NativeStatus {
      try {
        if (auto prepared = job.prepare(); !prepared) {
          return std::unexpected(
              NativeError(ErrorCode::exportFailed, "The export failed: " + prepared.error().message));
        }
        return body(job);
      } catch (...) {
        return std::unexpected(NativeError::fromCurrentException());
      }
    }();
    if (done) done = deliver(job);
    if (done) {
      finishJob(job);
    } else {
      failJob(job, done.error());
    }
    shared().remove(job.id());
  }

  // The complete file takes the output's name; something put there meanwhile is never replaced. A
  // cancel that comes after the writer finished changes nothing.
  static NativeStatus deliver(ExportJob& job) {
    auto delivered = job.deliver();
    if (!delivered && delivered.error().message != files::kOutputExists) {
      return std::unexpected(NativeError(ErrorCode::exportFailed, "The export failed: " + delivered.error().message));
    }
    return delivered;
  }

  static void finishJob(const ExportJob& job) {
    auto& events = EventEmitter::shared();
    events.emit(ExportProgressEvent{job.id(), 1.0});
    events.emit(ExportFinishedEvent{job.id(), job.outputURL().string(), fileSize(job.outputURL()), job.warnings()});
  }

  static void failJob(ExportJob& job, const NativeError& failure) {
    // A library's own failure reads as the export's.
    const NativeError error = NativeError::from(failure, ErrorCode::exportFailed, "The export failed");
    // Only the job's own working file goes; the output path was never written.
    job.discard();
    Log::media().error("Export failed: {}", rawValue(error.code));
    EventEmitter::shared().emit(ExportFailedEvent{job.id(), error.code, error.message});
  }

  void reapLocked() {
    for (auto it = threads_.begin(); it != threads_.end();) {
      const auto ended = std::find(ended_.begin(), ended_.end(), it->get_id());
      if (ended == ended_.end()) {
        ++it;
        continue;
      }
      ended_.erase(ended);
      it->join();
      it = threads_.erase(it);
    }
  }

  std::mutex jobsLock_;
  std::map<std::string, std::shared_ptr<ExportJob>> jobs_;
  std::list<std::jthread> threads_;
  std::vector<std::thread::id> ended_;
};

// An output the method must create: an absolute path in an existing folder, with nothing there yet.
NativeResult<std::filesystem::path> checkNewOutput(const std::string& path) {
  auto output = validatedFileURL(path, "output_path");
  if (!output) return std::unexpected(output.error());
  if (auto free = validateOutputURL(*output); !free) return std::unexpected(free.error());
  return *output;
}

struct InputAndOutput {
  std::filesystem::path input;
  std::filesystem::path output;
};

// The input to read and the output to create, in the order every export checks them.
NativeResult<InputAndOutput> checkInputAndOutput(const std::string& inputPath, const std::string& outputPath) {
  auto input = validatedFileURL(inputPath, "input_path");
  if (!input) return std::unexpected(input.error());
  auto output = validatedFileURL(outputPath, "output_path");
  if (!output) return std::unexpected(output.error());
  if (auto exists = ensureFileExists(*input); !exists) return std::unexpected(exists.error());
  if (auto free = validateOutputURL(*output); !free) return std::unexpected(free.error());
  return InputAndOutput{std::move(*input), std::move(*output)};
}

}  // namespace

NativeStatus MediaService::exportVideo(const ExportVideoParams& params) {
  if (params.jobId.empty()) return fail(ErrorCode::invalidRequest, "job_id must not be empty");
  auto paths = checkInputAndOutput(params.inputPath, params.outputPath);
  if (!paths) return std::unexpected(paths.error());
  if (params.trimStartSeconds && !(std::isfinite(*params.trimStartSeconds) && *params.trimStartSeconds >= 0)) {
    return fail(ErrorCode::invalidRequest, "trim_start_seconds must be a non-negative number");
  }
  if (params.trimEndSeconds && !(std::isfinite(*params.trimEndSeconds) && *params.trimEndSeconds > 0)) {
    return fail(ErrorCode::invalidRequest, "trim_end_seconds must be a positive number");
  }
  if (params.trimStartSeconds && params.trimEndSeconds && !(*params.trimStartSeconds < *params.trimEndSeconds)) {
    return fail(ErrorCode::invalidRequest, "trim_end_seconds must be greater than trim_start_seconds");
  }
  if (params.mute.value_or(false) && params.preset == ExportPreset::audioOnly) {
    return fail(ErrorCode::invalidRequest, "mute cannot be combined with the audio_only preset");
  }
  auto job = ExportRegistry::shared().registerJob(params.jobId, paths->output);
  if (!job) return std::unexpected(job.error());
  ExportRegistry::shared().start(
      *job, [params, input = paths->input](ExportJob& running) { return runExportJob(running, params, input); });
  return {};
}

NativeStatus MediaService::exportSequence(const ExportSequenceParams& params) {
  if (params.jobId.empty()) return fail(ErrorCode::invalidRequest, "job_id must not be empty");
  if (params.clips.empty()) return fail(ErrorCode::invalidRequest, "A project needs at least one clip");
  auto output = checkNewOutput(params.outputPath);
  if (!output) return std::unexpected(output.error());
  auto job = ExportRegistry::shared().registerJob(params.jobId, *output);
  if (!job) return std::unexpected(job.error());
  ExportRegistry::shared().start(*job, [params](ExportJob& running) { return runSequenceJob(running, params); });
  return {};
}

void MediaService::cancelExport(const CancelExportParams& params) {
  if (auto job = ExportRegistry::shared().find(params.jobId)) job->cancel();
}

NativeStatus exportFrame(const ExportFrameParams& params) {
  auto paths = checkInputAndOutput(params.inputPath, params.outputPath);
  if (!paths) return std::unexpected(paths.error());
  return writeRecordingFrame(params, paths->input, paths->output);
}

NativeStatus SequenceComposer::exportFrame(const ExportSequenceFrameParams& params) {
  auto output = checkNewOutput(params.outputPath);
  if (!output) return std::unexpected(output.error());
  return writeSequenceFrame(params, *output);
}

}  // namespace kovane::native
