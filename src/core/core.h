#pragma once

// The host's one shared application state. Built once by the setup hook and held behind a
// shared_ptr by every command and task; each field carries its own guard.

#include <atomic>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <unordered_map>

#include "core/library_paths.h"
#include "platform/native/system_info.h"

namespace kovane {

class Host;
namespace database {
class Db;
}
namespace settings {
class SettingsStore;
}
namespace presets {
class PresetStore;
}
namespace native {
class NativeInvoker;
}
namespace recorder {
class Recorder;
}
class RecordingLocks;
namespace exports {
struct ExportJobs;
std::shared_ptr<ExportJobs> make_export_jobs();
}  // namespace exports

// The system capabilities behind a reader-writer lock; readers take a copy.
class SystemState {
 public:
  native::SystemInfo get() const {
    std::shared_lock lock(mutex_);
    return info_;
  }
  void set(native::SystemInfo info) {
    std::unique_lock lock(mutex_);
    info_ = std::move(info);
  }

 private:
  mutable std::shared_mutex mutex_;
  native::SystemInfo info_;
};

// Running on-device transcriptions: native job identifier to recording identifier.
struct Transcriptions {
  std::mutex mutex;
  std::unordered_map<std::string, std::string> jobs;
};

std::shared_ptr<RecordingLocks> make_recording_locks();

struct Core {
  LibraryPaths paths;
  std::shared_ptr<database::Db> db;
  std::shared_ptr<settings::SettingsStore> settings;
  std::shared_ptr<presets::PresetStore> presets;
  std::shared_ptr<native::NativeInvoker> native;
  std::shared_ptr<Host> host;
  std::shared_ptr<SystemState> system = std::make_shared<SystemState>();
  std::shared_ptr<recorder::Recorder> recorder;
  std::shared_ptr<exports::ExportJobs> export_jobs = exports::make_export_jobs();
  std::shared_ptr<Transcriptions> transcriptions = std::make_shared<Transcriptions>();
  std::shared_ptr<RecordingLocks> recording_locks = make_recording_locks();
  std::atomic<bool> capture_panel_dismissed{false};
};

using CoreRef = std::shared_ptr<Core>;

}  // namespace kovane
