/*
 * Gathers the application's options and handlers into one State through chainable setters, then
 * hands the whole set to build_shell_app. A setter overwrites what an earlier call of it stored,
 * so the last call wins, and the order among different setters doesn't matter. Nothing is checked
 * or started before build.
 */
#include "shell/builder_state.h"
#include "shell/shell_app.h"

namespace kovane::shell {

Builder::Builder() : state_(std::make_unique<State>()) {}
Builder::~Builder() = default;

Builder& Builder::command_line(std::vector<std::string> argv) {
  state_->argv = std::move(argv);
  return *this;
}

Builder& Builder::single_instance(SecondInstanceFn on_second_instance) {
  // Assigning engages the optional even if the function itself is empty, so the call alone records
  // that the feature was asked for.
  state_->single_instance = std::move(on_second_instance);
  return *this;
}

Builder& Builder::logging(LoggingConfig config) {
  state_->logging = std::move(config);
  return *this;
}

Builder& Builder::deep_link() {
  state_->deep_link = true;
  return *this;
}

Builder& Builder::updater() {
  state_->updater = true;
  return *this;
}

Builder& Builder::notifications() {
  state_->notifications = true;
  return *this;
}

Builder& Builder::dialogs() {
  state_->dialogs = true;
  return *this;
}

Builder& Builder::global_shortcuts(ShortcutFn on_shortcut) {
  state_->global_shortcuts = std::move(on_shortcut);
  return *this;
}

Builder& Builder::setup(SetupFn setup) {
  state_->setup = std::move(setup);
  return *this;
}

Builder& Builder::on_window_event(WindowEventFn handler) {
  state_->window_event = std::move(handler);
  return *this;
}

Builder& Builder::invoke_handler(InvokeFn handler) {
  state_->invoke = std::move(handler);
  return *this;
}

Builder& Builder::page_appearance(PageAppearanceFn read) {
  state_->page_appearance = std::move(read);
  return *this;
}

std::expected<std::unique_ptr<App>, std::string> Builder::build(const config::BuiltinConfig& context) {
  // The state is given up here before the result is known; after a failed build, treat this
  // Builder as spent.
  auto app = build_shell_app(context, std::move(*state_));
  if (!app) return std::unexpected(app.error());
  return std::unique_ptr<App>(std::move(*app));
}

}  // namespace kovane::shell
