#pragma once

// What the builder collects before `build`: the plugins in their order and the handlers.

#include <optional>

#include "shell/app.h"

namespace kovane::shell {

struct Builder::State {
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
};

}  // namespace kovane::shell
