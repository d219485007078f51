#pragma once

// A shared state with a recording Host, an idle recorder and a settings store held in memory,
// enough for actions that store nothing.

#include <chrono>
#include <functional>
#include <memory>
#include <thread>

#include "core/core.h"
#include "host/support/recording_host.h"
#include "recorder/recorder.h"
#include "settings/settings_store.h"

namespace kovane::platform_testing {

struct TestCore {
  CoreRef core;
  std::shared_ptr<testing::RecordingHost> host;
};

inline TestCore make_test_core(settings::Settings settings = settings::default_settings()) {
  auto core = std::make_shared<Core>();
  auto host = std::make_shared<testing::RecordingHost>();
  core->host = host;
  core->settings = std::make_shared<settings::SettingsStore>(nullptr, std::move(settings));
  core->recorder = std::make_shared<recorder::Recorder>();
  return {core, host};
}

// Waits for work started as a detached task; false when it has not happened after a long while.
inline bool eventually(const std::function<bool()>& done) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

}  // namespace kovane::platform_testing
