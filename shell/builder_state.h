#pragma once

// What the builder collects before `build`: the plugins in their order and the handlers.

#include <optional>
#include <string>
#include <vector>

#include "shell/app.h"

namespace kovane::shell {

struct Builder::State {
  // The process's arguments; read from /proc/self/cmdline when not given.
  std::optional<std::vector<std::string>> argv;

  std::optional<SecondInstanceFn> single_instance;
  std::optional<LoggingConfig> logging;
  bool deep_link = false;
  bool updater = false;
  bool notifications = false;
  bool dialogs = false;
  std::optional<ShortcutFn> global_shortcuts;

  SetupFn setup;
  WindowEventFn window_event;
  InvokeFn invoke;
  PageAppearanceFn page_appearance;
};

}  // namespace kovane::shell
