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
#include "support/pace.h"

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
  return kovane::testing::wait_until(done, std::chrono::seconds(20));
}

}  // namespace kovane::platform_testing
