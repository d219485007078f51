#pragma once

// The one in-memory settings document, behind a blocking reader-writer lock, with the handle of
// the library database it is stored in. Any thread may read; a save holds the lock exclusively
// from validation through the database write to the replacement, so a snapshot never shows a
// document that was not stored.

#include <functional>
#include <memory>
#include <mutex>
#include <shared_mutex>

#include "errors/app_error.h"
#include "settings/settings.h"

namespace kovane {
struct Core;
namespace database {
class Db;
}
}  // namespace kovane

namespace kovane::settings {

class SettingsStore {
 public:
  SettingsStore(std::shared_ptr<database::Db> db, Settings settings)
      : db_(std::move(db)), settings_(std::move(settings)) {}

  // A complete, independent copy taken under the shared lock.
  Settings snapshot() const {
    std::shared_lock lock(mutex_);
    return settings_;
  }

  const std::shared_ptr<database::Db>& db() const { return db_; }

  // Runs `commit` with the lock held exclusively. `commit` receives the current document and
  // returns the document to put in its place (after storing it), or an error, in which case the
  // current document stays.
  AppResult<Settings> write(const std::function<AppResult<Settings>(const Settings& current)>& commit) {
    std::unique_lock lock(mutex_);
    auto next = commit(settings_);
    if (!next) return next;
    settings_ = *next;
    return next;
  }

 private:
  std::shared_ptr<database::Db> db_;
  mutable std::shared_mutex mutex_;
  Settings settings_;
};

// The consistent copy through which every subsystem reads the settings. Without a store (headless
// tools that built no settings) it is the default document.
Settings settings_snapshot(const Core& core);
Settings current_settings(const Core& core);

}  // namespace kovane::settings
