/*
 * Runs posted work at once on the caller's own thread, before post_to_main returns, and answers
 * each updater request with an error.
 */
#include "shell/app.h"
#include "shell/updater/updater.h"

namespace kovane::shell {

std::expected<std::unique_ptr<updater::Updater>, std::string> AppHandle::updater(std::string_view) const {
  return std::unexpected(std::string("the updater plugin is not registered"));
}

void AppHandle::restart(const std::filesystem::path&) {
  exit(0);
}

void AppHandle::post_to_main(std::function<void()> work) {
  work();
}

void AppHandle::fail_setup(std::string) {
  exit(1);
}

}  // namespace kovane::shell
