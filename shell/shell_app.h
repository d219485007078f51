#pragma once

// The running shell: the application and its handle over GTK, WebKitGTK and the plugins.
//
// Threads: built and run on the main thread, which owns every window, the web context, the tray
// and the key grabs. AppHandle operations may come from any thread: they post to the main loop
// (inline when already there); those that return a value wait for it.

#include <atomic>
#include <expected>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "shell/app.h"
#include "shell/app_dirs.h"
#include "shell/asset_media_service.h"
#include "shell/asset_scope.h"
#include "shell/builder_state.h"
#include "shell/gobject_ptr.h"
#include "shell/ipc_intake.h"
#include "shell/ipc_router.h"
#include "shell/main_thread.h"
#include "shell/page_outbox.h"
#include "shell/uri_schemes.h"

namespace kovane::config {
struct WindowConfig;
}

namespace kovane::shell {

class GlobalShortcuts;
class IpcChannel;
class Notifier;
class ShellWindow;
class SingleInstanceServer;
class Tray;
struct Handover;

struct LaunchInfo {
  std::vector<std::string> argv;
  std::string cwd;
  bool automation = false;  // started by a WebDriver session
};

class ShellApp final : public App, public AppHandle {
 public:
  ShellApp(const config::BuiltinConfig& config, Builder::State state, AppDirs dirs, LaunchInfo launch);
  ~ShellApp() override;

  // Sets up the plugins after logging, the web context and the windows.
  // `page_appearance`: the theme and motion the window and its page open in.
  std::expected<void, std::string> start(std::unique_ptr<SingleInstanceServer> instance,
                                         PageAppearance page_appearance = {});

  // App
  AppHandle& handle() override { return *this; }
  [[noreturn]] void run(RunEventFn on_event) override;

  // AppHandle
  std::expected<std::filesystem::path, std::string> app_data_dir() const override { return dirs_.data; }
  std::expected<std::filesystem::path, std::string> app_cache_dir() const override { return dirs_.cache; }
  std::expected<std::filesystem::path, std::string> app_log_dir() const override { return dirs_.logs; }
  bool has_window(std::string_view label) const override;
  ShellStatus window_request(std::string_view label, WindowRequest request) override;
  ShellStatus emit(std::string_view event, std::string payload_json) override;
  void listen(std::string event, std::function<void(const std::string& payload_json)> handler) override;
  ShellStatus allow_asset_path(const std::filesystem::path& path, bool recursive) override;
  ShellStatus create_tray(std::vector<TrayMenuItem> menu, std::function<void(const std::string& id)> on_click) override;
  ShellStatus set_tray_menu(std::vector<TrayMenuItem> menu) override;
  ShellStatus set_tray_title(std::optional<std::string> title) override;
  ShellStatus set_tray_visible(bool visible) override;
  ShellStatus set_tray_item_text(std::string_view id, std::string text) override;
  bool tray_shown() const override;
  ShellStatus parse_accelerator(std::string_view accelerator) const override;
  ShellStatus register_shortcut(std::string_view accelerator) override;
  ShellStatus unregister_all_shortcuts() override;
  std::optional<std::filesystem::path> pick_folder(const FileDialogOptions& options) override;
  std::optional<std::filesystem::path> save_file(const FileDialogOptions& options) override;
  std::optional<std::filesystem::path> open_file(const FileDialogOptions& options) override;
  void notify(std::string title, std::string body) override;
  std::expected<std::vector<std::string>, std::string> launch_links() const override;
  void exit(int code) override;
  std::expected<std::unique_ptr<updater::Updater>, std::string> updater(std::string_view arch) const override;
  void restart(const std::filesystem::path& program) override;
  void post_to_main(std::function<void()> work) override;
  void fail_setup(std::string error) override;

  // Delivers a second launch's hand-over (from the instance socket's thread).
  void on_second_launch(Handover handover);

  // The web view of an open window (main thread); nullptr when there is none.
  WebKitWebView* web_view(std::string_view label) const;

 private:
  using Listener = std::function<void(const std::string& payload_json)>;

  ShellWindow* find_window(std::string_view label) const;
  void expose_media_files();
  void open_web_views();
  void open_window(const config::WindowConfig& config);
  void on_window_event(ShellWindow& window, WindowEvent& event);
  struct PageCaller {
    PageTarget page;
    IpcCaller ipc;
  };
  void on_page_message(const std::string& label, std::expected<std::string, IpcRequestError> message);
  // Any thread: reads one request and hands it to the router.
  void read_page_request(const PageCaller& caller, std::expected<std::string, IpcRequestError> message);
  void queue_event(std::string event, std::string payload_json);
  // Main thread: hands every page its part of what the outbox holds, then the shell's listeners
  // their events.
  void deliver_to_pages();
  std::optional<std::filesystem::path> file_dialog(int kind, const FileDialogOptions& options);
  static gboolean on_termination_signal(gpointer self);
  [[noreturn]] void terminate(int code);
  [[noreturn]] void end_failed_setup(const std::string& error);

  static GtkWidget* on_automation_web_view(WebKitAutomationSession*, gpointer self);
  static void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer self);

  const config::BuiltinConfig* config_;
  Builder::State state_;
  AppDirs dirs_;
  LaunchInfo launch_;
  std::vector<std::string> launch_links_;

  AssetScope scope_;
  SchemeSources sources_;
  std::unique_ptr<AssetMediaService> media_;
  IpcRouter router_;
  GObjectPtr<WebKitWebContext> context_;
  GObjectPtr<GdkPixbuf> icon_;
  bool paint_with_processor_ = false;
  PageAppearance page_appearance_;
  std::map<std::string, std::unique_ptr<IpcChannel>, std::less<>> channels_;
  std::map<std::string, std::unique_ptr<ShellWindow>, std::less<>> windows_;

  // Answers and events for the pages, delivered on the main thread ahead of its ordinary work.
  UrgentMainTask page_delivery_;
  PageOutbox outbox_;
  // Last, so that it stops before what the requests it reads are answered through.
  IpcIntake intake_;

  std::mutex listeners_mutex_;
  std::multimap<std::string, Listener, std::less<>> listeners_;

  std::unique_ptr<Tray> tray_;
  std::unique_ptr<GlobalShortcuts> shortcuts_;
  std::unique_ptr<Notifier> notifier_;
  std::unique_ptr<SingleInstanceServer> instance_;

  std::filesystem::path program_;          // this program's file, resolved at start
  std::filesystem::path restart_program_;  // main thread: what terminate() starts in place of this process
  RunEventFn run_event_;                   // main thread
  std::atomic<int> exit_code_{0};
  bool quit_requested_ = false;
  bool running_ = false;
};

// Builds the shell: single instance, logging, deep links, updater, notifications, dialogs and
// global shortcuts in that order, then the web context and the windows of the configuration.
// A second launch hands over to the first and ends the process here with status 0.
std::expected<std::unique_ptr<ShellApp>, std::string> build_shell_app(const config::BuiltinConfig& config,
                                                                      Builder::State state);

}  // namespace kovane::shell
