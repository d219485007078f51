#pragma once

// The desktop web-view shell as the host sees it: an application builder with its plugins and
// handlers, and an application handle for windows, events, the tray, the asset scope, global
// shortcuts, dialogs, notifications and exit. No GTK or WebKit type appears here.
//
// Threads: `Builder` and `App::run` belong to the main thread. Every `AppHandle` operation may be
// called from any thread: the shell posts GTK work to the main loop (running it inline when the
// caller already is the main thread). Operations that return a value wait for the main loop.

#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kovane::config {
struct BuiltinConfig;
}
namespace kovane::shell::updater {
class Updater;
}

namespace kovane::shell {

using ShellStatus = std::expected<void, std::string>;

// Answers one invocation of the page exactly once; callable from any thread.
class Resolver {
 public:
  virtual ~Resolver() = default;
  virtual void resolve(std::string json_text) = 0;
  virtual void reject(std::string json_text) = 0;
};

struct Invocation {
  std::string command;
  std::string args_json;  // always a JSON object
  std::string window_label;
  std::shared_ptr<Resolver> resolver;
};

// QuitRequested: the user pressed the quit shortcut (Ctrl+Q) in the window.
enum class WindowEventKind { CloseRequested, QuitRequested, Destroyed, Focused, Unfocused, Moved, Resized, Other };

struct WindowEvent {
  WindowEventKind kind = WindowEventKind::Other;
  // Set by a close-request handler to keep the window open.
  bool* prevent_close = nullptr;
};

enum class WindowRequest { Show, Hide, Minimize, Unminimize, Focus };

enum class ShortcutState { Pressed, Released };

struct TrayMenuItem {
  enum class Kind { Item, Check, Separator };
  Kind kind = Kind::Item;
  std::string id;
  std::string text;
  bool enabled = true;
  bool checked = false;
  std::string accelerator;  // empty: no label
};

struct FileFilter {
  std::string name;
  std::vector<std::string> extensions;  // without dots
};

struct FileDialogOptions {
  std::string title;
  std::optional<std::filesystem::path> directory;
  std::string file_name;  // suggested name for save dialogs
  std::vector<FileFilter> filters;
};

class AppHandle {
 public:
  virtual ~AppHandle() = default;

  // Per-application folders (XDG data, cache and state/logs under the application identifier).
  virtual std::expected<std::filesystem::path, std::string> app_data_dir() const = 0;
  virtual std::expected<std::filesystem::path, std::string> app_cache_dir() const = 0;
  virtual std::expected<std::filesystem::path, std::string> app_log_dir() const = 0;

  // Windows by label.
  virtual bool has_window(std::string_view label) const = 0;
  virtual ShellStatus window_request(std::string_view label, WindowRequest request) = 0;

  // Broadcasts a named event with a JSON payload to every window and listener.
  virtual ShellStatus emit(std::string_view event, std::string payload_json) = 0;
  // Listens to shell events by name ("deep-link://new-url"); the payload is JSON text.
  virtual void listen(std::string event, std::function<void(const std::string& payload_json)> handler) = 0;

  // Lets the asset protocol serve a path, recursively when it is a folder.
  virtual ShellStatus allow_asset_path(const std::filesystem::path& path, bool recursive) = 0;

  // Tray icon and menu; menu clicks go to the handler given to create_tray.
  virtual ShellStatus create_tray(std::vector<TrayMenuItem> menu,
                                  std::function<void(const std::string& id)> on_click) = 0;
  virtual ShellStatus set_tray_menu(std::vector<TrayMenuItem> menu) = 0;
  virtual ShellStatus set_tray_title(std::optional<std::string> title) = 0;
  virtual ShellStatus set_tray_visible(bool visible) = 0;
  virtual ShellStatus set_tray_item_text(std::string_view id, std::string text) = 0;
  // Whether the tray icon is really on screen: shown, and taken by a tray host (a status notifier
  // host, or an XEmbed system tray for the fallback icon). Without one, nothing shows it.
  virtual bool tray_shown() const { return false; }
  // Checks an accelerator text ("CommandOrControl+Alt+1") the way menus and shortcuts read it.
  virtual ShellStatus parse_accelerator(std::string_view accelerator) const = 0;

  // Global shortcuts: presses and releases go to the handler given to the builder.
  virtual ShellStatus register_shortcut(std::string_view accelerator) = 0;
  virtual ShellStatus unregister_all_shortcuts() = 0;

  // Dialogs; each waits for the user (never call from the main thread). nullopt: cancelled.
  virtual std::optional<std::filesystem::path> pick_folder(const FileDialogOptions& options) = 0;
  virtual std::optional<std::filesystem::path> save_file(const FileDialogOptions& options) = 0;
  virtual std::optional<std::filesystem::path> open_file(const FileDialogOptions& options) = 0;

  virtual void notify(std::string title, std::string body) = 0;

  // Links of the "kovane-capture" scheme the program was launched with.
  virtual std::expected<std::vector<std::string>, std::string> launch_links() const = 0;

  // Ends the event loop; the process exits with the code.
  virtual void exit(int code) = 0;

  // An updater for this program from the updater plugin's settings ("updater.json" in the
  // configuration folder, else the built-in ones), for packages of `arch` ("x86_64").
  virtual std::expected<std::unique_ptr<updater::Updater>, std::string> updater(std::string_view arch) const;

  // Shuts down as `exit(0)` does, then starts `program` in place of this process with the
  // arguments this one was started with (its links left out: they were handled). Called off the
  // main thread it does not return: the process ends under the caller.
  virtual void restart(const std::filesystem::path& program);

  // Runs `work` on the main thread once the loop gets to it; callable from any thread.
  virtual void post_to_main(std::function<void()> work);
  // Ends the process as a setup hook that returned `error` does; callable from any thread, for
  // setup work the hook handed to another thread.
  virtual void fail_setup(std::string error);
};

struct LoggingConfig {
  std::string file_name;  // "kovane capture.log"
  std::size_t max_file_size = 40000;
};

using SetupFn = std::function<std::expected<void, std::string>(AppHandle& app)>;
using SecondInstanceFn = std::function<void(AppHandle& app, std::vector<std::string> argv, std::string cwd)>;
using WindowEventFn = std::function<void(AppHandle& app, std::string_view label, WindowEvent& event)>;
using InvokeFn = std::function<bool(Invocation&& invocation)>;
using ShortcutFn = std::function<void(AppHandle& app, const std::string& accelerator, ShortcutState state)>;
// The theme and motion the user chose for the page, read from the program's data folder before the
// window opens, so that the window's first colour and the page's first frame already follow them.
// Runs on a thread of its own.
enum class PageTheme { System, Light, Dark };
enum class PageMotion { System, Reduce, Full };
struct PageAppearance {
  PageTheme theme = PageTheme::System;
  PageMotion motion = PageMotion::System;
};
using PageAppearanceFn = std::function<PageAppearance(const std::filesystem::path& data_dir)>;

// ExitRequested: a termination signal (SIGTERM, SIGINT) asks the program to end; without a
// handler the loop ends at once. Exit: the loop has ended; the process ends (or a restart takes
// its place) as soon as the handler returns. Both come on the main thread.
enum class RunEvent { ExitRequested, Exit };
using RunEventFn = std::function<void(AppHandle& app, RunEvent event)>;

class App {
 public:
  virtual ~App() = default;
  virtual AppHandle& handle() = 0;
  // Runs the main loop; does not return (the process exits when the loop ends). `on_event` hears
  // the termination signals and the loop's end.
  [[noreturn]] virtual void run(RunEventFn on_event) = 0;
};

class Builder {
 public:
  Builder();
  ~Builder();
  Builder(const Builder&) = delete;

  // The process's arguments: the single-instance plugin hands them to a running instance, the deep
  // links among them are the launch links, and "--automation" lets WebDriver drive the window.
  Builder& command_line(std::vector<std::string> argv);

  // Plugins, registered in this order by the core.
  Builder& single_instance(SecondInstanceFn on_second_instance);
  Builder& logging(LoggingConfig config);
  Builder& deep_link();
  Builder& updater();
  Builder& notifications();
  Builder& dialogs();
  Builder& global_shortcuts(ShortcutFn on_shortcut);

  Builder& setup(SetupFn setup);
  Builder& on_window_event(WindowEventFn handler);
  Builder& invoke_handler(InvokeFn handler);
  Builder& page_appearance(PageAppearanceFn read);

  // Builds the application from the configuration; the main window opens when `run` starts.
  std::expected<std::unique_ptr<App>, std::string> build(const config::BuiltinConfig& context);

  struct State;

 private:
  std::unique_ptr<State> state_;
};

}  // namespace kovane::shell
