/*
 * Replaces the real Host with one that stores each call under a mutex, so a test can run code that
 * talks to the page and then inspect what was requested. Calls of one kind stay in the order they
 * arrived, but no order is kept between different kinds.
 */
#pragma once

// A Host that remembers what it was asked to do, for tests of code that talks to the page.

#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/host.h"
#include "recorder/snapshot.h"

namespace kovane::testing {

class RecordingHost : public Host {
 public:
  // Owns its name, since the string_view passed to emit may not outlive the call.
  struct Emitted {
    std::string event;
    nlohmann::json payload;
  };

  void emit(std::string_view event, nlohmann::json payload) override {
    std::lock_guard lock(mutex);
    emitted.push_back({std::string(event), std::move(payload)});
  }
  void notify(std::string title, std::string body) override {
    std::lock_guard lock(mutex);
    notifications.emplace_back(std::move(title), std::move(body));
  }
  void update_tray(const recorder::RecorderSnapshot& snapshot) override {
    std::lock_guard lock(mutex);
    tray_updates.push_back(snapshot);
  }
  void allow_media_path(const std::string& path) override {
    std::lock_guard lock(mutex);
    allowed_paths.push_back(path);
  }
  // Only the number of calls is kept; the settings passed in are ignored.
  void apply_shortcuts(const settings::Settings&) override {
    std::lock_guard lock(mutex);
    ++shortcut_applications;
  }
  void navigate(std::optional<std::string> route) override {
    std::lock_guard lock(mutex);
    navigations.push_back(std::move(route));
  }
  void show_main_window(bool minimize) override {
    std::lock_guard lock(mutex);
    window_requests.push_back(minimize);
  }
  void quit() override {
    std::lock_guard lock(mutex);
    ++quits;
  }

  // Returns copies made under the lock, so the result stays valid while more events arrive. The
  // caller must not hold `mutex`, which isn't recursive.
  std::vector<Emitted> events_named(std::string_view name) {
    std::lock_guard lock(mutex);
    std::vector<Emitted> out;
    for (const auto& e : emitted) {
      if (e.event == name) out.push_back(e);
    }
    return out;
  }

  // Public so that a test can lock it before reading the members below while other threads may
  // still be calling the host.
  std::mutex mutex;
  std::vector<Emitted> emitted;
  std::vector<std::pair<std::string, std::string>> notifications;
  std::vector<recorder::RecorderSnapshot> tray_updates;
  std::vector<std::string> allowed_paths;
  int shortcut_applications = 0;
  std::vector<std::optional<std::string>> navigations;
  // One entry per request, holding its `minimize` flag.
  std::vector<bool> window_requests;
  int quits = 0;
};

}  // namespace kovane::testing
