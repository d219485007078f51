/*
 * Stands in for the application shell in tests of commands that open file panels. While it exists
 * it is the platform's registered handle, so code under test reaches it without being given it. A
 * test sets the reply with answer(), runs the command, then reads from asked() which options the
 * panels were opened with. The prepared reply and the recorded options are shared under one mutex.
 */
#pragma once

// An application handle whose panels answer with a prepared path (or a cancel), for the commands
// that need a user to pick a file or folder. Everything else does nothing.

#include <filesystem>
#include <mutex>
#include <optional>
#include <vector>

#include "platform/app_handle.h"
#include "shell/app.h"

namespace kovane::testing {

class DialogAppHandle : public shell::AppHandle {
 public:
  // Registers a plain pointer to this object, so it has to be created before the code that looks
  // the handle up and must outlive its use.
  DialogAppHandle() { platform::set_app_handle(this); }
  // Clears the registration so that no pointer to the destroyed object remains. It clears whatever
  // is registered, so two of these should not overlap.
  ~DialogAppHandle() override { platform::set_app_handle(nullptr); }

  // The next panel's answer; nullopt answers as a cancel.
  void answer(std::optional<std::filesystem::path> path) {
    std::lock_guard lock(mutex_);
    answer_ = std::move(path);
  }
  // Returns a copy, so the caller can read it after the lock is released while further panels are
  // recorded.
  std::vector<shell::FileDialogOptions> asked() {
    std::lock_guard lock(mutex_);
    return asked_;
  }

  std::optional<std::filesystem::path> pick_folder(const shell::FileDialogOptions& o) override { return ask(o); }
  std::optional<std::filesystem::path> save_file(const shell::FileDialogOptions& o) override { return ask(o); }
  std::optional<std::filesystem::path> open_file(const shell::FileDialogOptions& o) override { return ask(o); }

  // The directory lookups fail, so a command that needs one takes its error path instead of
  // touching real folders.
  std::expected<std::filesystem::path, std::string> app_data_dir() const override { return std::unexpected("none"); }
  std::expected<std::filesystem::path, std::string> app_cache_dir() const override { return std::unexpected("none"); }
  std::expected<std::filesystem::path, std::string> app_log_dir() const override { return std::unexpected("none"); }
  bool has_window(std::string_view) const override { return false; }
  shell::ShellStatus window_request(std::string_view, shell::WindowRequest) override { return {}; }
  shell::ShellStatus emit(std::string_view, std::string) override { return {}; }
  // The callback is dropped, so a listener added here never fires.
  void listen(std::string, std::function<void(const std::string&)>) override {}
  shell::ShellStatus allow_asset_path(const std::filesystem::path&, bool) override { return {}; }
  shell::ShellStatus create_tray(std::vector<shell::TrayMenuItem>, std::function<void(const std::string&)>) override {
    return {};
  }
  shell::ShellStatus set_tray_menu(std::vector<shell::TrayMenuItem>) override { return {}; }
  shell::ShellStatus set_tray_title(std::optional<std::string>) override { return {}; }
  shell::ShellStatus set_tray_visible(bool) override { return {}; }
  shell::ShellStatus set_tray_item_text(std::string_view, std::string) override { return {}; }
  shell::ShellStatus parse_accelerator(std::string_view) const override { return {}; }
  shell::ShellStatus register_shortcut(std::string_view) override { return {}; }
  shell::ShellStatus unregister_all_shortcuts() override { return {}; }
  void notify(std::string, std::string) override {}
  std::expected<std::vector<std::string>, std::string> launch_links() const override {
    return std::vector<std::string>{};
  }
  void exit(int) override {}

 private:
  // The three panels share this path; the record keeps the options but not which kind of panel was
  // asked for.
  std::optional<std::filesystem::path> ask(const shell::FileDialogOptions& options) {
    std::lock_guard lock(mutex_);
    asked_.push_back(options);
    // Copied rather than moved out, so the same reply serves later panels until answer() replaces
    // it. Before the first answer() it is empty and reads as a cancel.
    return answer_;
  }

  std::mutex mutex_;
  std::optional<std::filesystem::path> answer_;
  std::vector<shell::FileDialogOptions> asked_;
};

}  // namespace kovane::testing
