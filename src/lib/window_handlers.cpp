#include "lib/window_handlers.h"

#include "lib/setup.h"
#include "lib/state.h"
#include "platform/actions.h"

namespace kovane {

void on_second_instance(shell::AppHandle& app, std::vector<std::string>, std::string) {
  if (!app.has_window("main")) return;
  // Each request stands alone: one failing does not stop the next.
  (void)app.window_request("main", shell::WindowRequest::Show);
  (void)app.window_request("main", shell::WindowRequest::Unminimize);
  (void)app.window_request("main", shell::WindowRequest::Focus);
}

// Quitting goes through the Quit action, which finishes a running recording into the library
// first; before the shared state exists there is nothing to finish.
void quit(shell::AppHandle& app) {
  if (CoreRef core = core_state()) {
    actions::spawn_action(std::move(core), actions::Action::Quit);
  } else {
    app.exit(0);
  }
}

void on_window_event(shell::AppHandle& app, std::string_view label, shell::WindowEvent& event) {
  if (event.kind == shell::WindowEventKind::QuitRequested) return quit(app);
  if (label != "main" || event.kind != shell::WindowEventKind::CloseRequested) return;
  if (event.prevent_close) *event.prevent_close = true;
  // Hidden, the program lives on in the tray; with no tray to bring it back from, closing quits.
  if (app.tray_shown()) {
    (void)app.window_request("main", shell::WindowRequest::Hide);
  } else {
    quit(app);
  }
}

void on_run_event(shell::AppHandle& app, shell::RunEvent event) {
  switch (event) {
    case shell::RunEvent::ExitRequested: return quit(app);
    case shell::RunEvent::Exit:
      if (CoreRef core = core_state()) end_core(*core);
      return;
  }
}

}  // namespace kovane
