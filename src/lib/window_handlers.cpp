#include "lib/window_handlers.h"

namespace kovane {

void on_second_instance(shell::AppHandle& app, std::vector<std::string>, std::string) {
  if (!app.has_window("main")) return;
  // Each request stands alone: one failing does not stop the next.
  (void)app.window_request("main", shell::WindowRequest::Show);
  (void)app.window_request("main", shell::WindowRequest::Unminimize);
  (void)app.window_request("main", shell::WindowRequest::Focus);
}

void on_window_event(shell::AppHandle& app, std::string_view label, shell::WindowEvent& event) {
  if (label != "main" || event.kind != shell::WindowEventKind::CloseRequested) return;
  if (event.prevent_close) *event.prevent_close = true;
  (void)app.window_request("main", shell::WindowRequest::Hide);
}

}  // namespace kovane
