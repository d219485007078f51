#pragma once

// The handlers that shape the process's lifetime: a second launch brings "main" back; closing
// "main" hides it while a tray icon can bring it back, and quits otherwise; Ctrl+Q and a
// termination signal quit; the loop's end closes the library.

#include <string>
#include <string_view>
#include <vector>

#include "shell/app.h"

namespace kovane {

void on_second_instance(shell::AppHandle& app, std::vector<std::string> argv, std::string cwd);
void on_window_event(shell::AppHandle& app, std::string_view label, shell::WindowEvent& event);
void on_run_event(shell::AppHandle& app, shell::RunEvent event);

}  // namespace kovane
