/*
 * Records what is asked through the shell interface in public fields and answers from other fields
 * that a test sets beforehand. The code under test calls it as a shell::AppHandle, and the test
 * then reads the fields back. Methods that change a record do so under one mutex, so calls from
 * several threads do not corrupt it, while the const queries read their fields without it. The
 * fields main_window, failing_request, refuse_menus and held_elsewhere choose which calls fail,
 * and with their defaults they refuse nothing.
 */
#pragma once

// A stand-in for the shell's application handle: the tray host and global key grabs need a
// desktop session, so tests see what was asked of the shell here instead. Accelerators are read
// with a small grammar (modifiers in any letter case and one key, joined by "+"), and a combination can be held by
// "another application" to make registration fail.

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "shell/app.h"

namespace kovane::platform_testing {

class FakeAppHandle : public shell::AppHandle {
 public:
  std::expected<std::filesystem::path, std::string> app_data_dir() const override { return data_dir; }
  std::expected<std::filesystem::path, std::string> app_cache_dir() const override { return cache_dir; }
  std::expected<std::filesystem::path, std::string> app_log_dir() const override { return data_dir / "logs"; }

  bool has_window(std::string_view label) const override { return main_window && label == "main"; }
  // The request is recorded before the checks, so a refused one still shows in window_requests.
  // The label is not kept. With the defaults, a request for "main" succeeds and one for another
  // label gets "no such window".
  shell::ShellStatus window_request(std::string_view label, shell::WindowRequest request) override {
    std::lock_guard lock(mutex);
    window_requests.push_back(request);
    if (label != "main" || !main_window) return std::unexpected(std::string("no such window"));
    // An empty failing_request is unequal to every request, so nothing is refused here until a
    // test sets it.
    if (failing_request == request) return std::unexpected(std::string("window refused"));
    return {};
  }

  shell::ShellStatus emit(std::string_view event, std::string payload_json) override {
    std::lock_guard lock(mutex);
    emitted.emplace_back(std::string(event), std::move(payload_json));
    return {};
  }
  void listen(std::string, std::function<void(const std::string&)>) override {}

  shell::ShellStatus allow_asset_path(const std::filesystem::path& path, bool recursive) override {
    std::lock_guard lock(mutex);
    asset_grants.emplace_back(path, recursive);
    return {};
  }

  shell::ShellStatus create_tray(std::vector<shell::TrayMenuItem> items,
                                 std::function<void(const std::string&)> on_click) override {
    std::lock_guard lock(mutex);
    menu = std::move(items);
    click = std::move(on_click);
    ++menus_installed;
    return {};
  }
  shell::ShellStatus set_tray_menu(std::vector<shell::TrayMenuItem> items) override {
    std::lock_guard lock(mutex);
    // A refusal returns before anything changes: the previous menu stays and menus_installed does
    // not move. create_tray does not look at this flag, so a first menu can be installed and only
    // later updates made to fail.
    if (refuse_menus) return std::unexpected(std::string("menu refused"));
    menu = std::move(items);
    ++menus_installed;
    return {};
  }
  shell::ShellStatus set_tray_title(std::optional<std::string> text) override {
    std::lock_guard lock(mutex);
    title = std::move(text);
    return {};
  }
  shell::ShellStatus set_tray_visible(bool visible) override {
    std::lock_guard lock(mutex);
    tray_visible = visible;
    return {};
  }
  shell::ShellStatus set_tray_item_text(std::string_view id, std::string text) override {
    std::lock_guard lock(mutex);
    // Edits the item in place and leaves menus_installed alone, so a test can tell a text change
    // from a rebuilt menu. The first matching id wins.
    for (auto& item : menu) {
      if (item.id == id) {
        item.text = std::move(text);
        return {};
      }
    }
    return std::unexpected(std::string("no such item"));
  }

  shell::ShellStatus parse_accelerator(std::string_view accelerator) const override {
    static const std::set<std::string, std::less<>> modifiers{"commandorcontrol", "cmdorctrl", "control", "ctrl", "alt",
                                                              "option",           "shift",     "super"};
    std::string_view rest = accelerator;
    // Each pass checks and strips one modifier, until only the key remains. "Ctrl+Shift+F5" loses
    // "Ctrl", then "Shift", and leaves "F5", while "Hyper+K" fails on the first pass. The key
    // keeps its letter case, so "Comma" is known and "comma" is not.
    while (true) {
      auto plus = rest.find('+');
      if (plus == std::string_view::npos) break;
      std::string modifier(rest.substr(0, plus));
      std::ranges::transform(modifier, modifier.begin(), [](unsigned char c) { return char(std::tolower(c)); });
      if (!modifiers.contains(modifier))
        return std::unexpected("unknown modifier " + std::string(rest.substr(0, plus)));
      rest.remove_prefix(plus + 1);
    }
    const bool key_ok = rest.size() == 1 || rest == "Comma" || rest == "Space" || (rest.size() <= 3 && rest[0] == 'F');
    if (rest.empty() || !key_ok) return std::unexpected("unknown key " + std::string(rest));
    return {};
  }

  shell::ShellStatus register_shortcut(std::string_view accelerator) override {
    std::lock_guard lock(mutex);
    // The text is compared exactly and not parsed, so holding "Ctrl+K" does not block "ctrl+k". A
    // refused combination stays out of registered, and one registered twice appears there twice.
    if (held_elsewhere.contains(std::string(accelerator))) {
      return std::unexpected(std::string("the combination is held by another application"));
    }
    registered.push_back(std::string(accelerator));
    return {};
  }
  shell::ShellStatus unregister_all_shortcuts() override {
    std::lock_guard lock(mutex);
    registered.clear();
    ++unregister_calls;
    return {};
  }

  std::optional<std::filesystem::path> pick_folder(const shell::FileDialogOptions&) override { return std::nullopt; }
  std::optional<std::filesystem::path> save_file(const shell::FileDialogOptions&) override { return std::nullopt; }
  std::optional<std::filesystem::path> open_file(const shell::FileDialogOptions&) override { return std::nullopt; }

  void notify(std::string title_text, std::string body) override {
    std::lock_guard lock(mutex);
    notifications.emplace_back(std::move(title_text), std::move(body));
  }
  std::expected<std::vector<std::string>, std::string> launch_links() const override { return links; }
  bool tray_shown() const override { return tray_on_screen; }
  void exit(int code) override {
    std::lock_guard lock(mutex);
    exit_code = code;
  }

  // The pointer leads into menu and no lock is taken. It is valid only until create_tray or
  // set_tray_menu replaces the vector, so look the item up again after that.
  const shell::TrayMenuItem* item(std::string_view id) const {
    auto found = std::ranges::find(menu, id, &shell::TrayMenuItem::id);
    return found == menu.end() ? nullptr : &*found;
  }

  // Not recursive: a test that holds it while reading a record must release it before calling a
  // method that locks.
  std::mutex mutex;
  std::filesystem::path data_dir = "/nonexistent/data";
  std::filesystem::path cache_dir = "/nonexistent/cache";
  bool main_window = true;
  std::optional<shell::WindowRequest> failing_request;
  std::vector<shell::WindowRequest> window_requests;
  std::vector<std::pair<std::string, std::string>> emitted;
  std::vector<std::pair<std::filesystem::path, bool>> asset_grants;
  std::vector<shell::TrayMenuItem> menu;
  std::function<void(const std::string&)> click;
  int menus_installed = 0;
  bool refuse_menus = false;
  std::optional<std::string> title;
  // Empty until set_tray_visible is called, which tells "never asked" from "asked to hide".
  // tray_on_screen does not follow it.
  std::optional<bool> tray_visible;
  bool tray_on_screen = false;  // what tray_shown answers
  std::set<std::string> held_elsewhere;
  std::vector<std::string> registered;
  int unregister_calls = 0;
  std::vector<std::pair<std::string, std::string>> notifications;
  std::vector<std::string> links;
  std::optional<int> exit_code;
};

}  // namespace kovane::platform_testing
