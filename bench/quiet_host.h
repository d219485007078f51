#pragma once

// A Host for benchmarks without a window: it is told everything and does nothing with it.

#include <nlohmann/json.hpp>

#include "platform/host.h"

namespace kovane::bench {

class QuietHost : public Host {
 public:
  void emit(std::string_view, nlohmann::json) override {}
  void notify(std::string, std::string) override {}
  void update_tray(const recorder::RecorderSnapshot&) override {}
  void allow_media_path(const std::string&) override {}
  void apply_shortcuts(const settings::Settings&) override {}
  void navigate(std::optional<std::string>) override {}
  void show_main_window(bool) override {}
  void quit() override {}
};

}  // namespace kovane::bench
