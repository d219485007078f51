#include "lib/setup.h"

#include <sys/stat.h>

#include <array>
#include <thread>

#include "core/library_deletion.h"
#include "core/native_event_loop.h"
#include "core/orphan_cleanup.h"
#include "core/panel_sync.h"
#include "core/timestamp.h"
#include "database/library_database.h"
#include "export/export_journal.h"
#include "lib/state.h"
#include "logging/log.h"
#include "platform/app_handle.h"
#include "platform/native/events.h"
#include "platform/native/invoker.h"
#include "platform/native/system.h"
#include "platform/shell_host.h"
#include "platform/shortcuts.h"
#include "platform/tray.h"
#include "platform/url_scheme.h"
#include "presets/store.h"
#include "recorder/recorder.h"
#include "settings/library_folders.h"
#include "settings/load.h"
#include "settings/settings_store.h"
#include "shell/app.h"
#include "shell/startup_trace.h"
#include "video/thumbnails.h"

namespace kovane {
namespace {

constexpr std::string_view kTarget = "kovane_capture_lib";

// Creates each folder with its parents and makes it owner-only, also when it already existed.
AppStatus lay_out_folders(const LibraryPaths& paths) {
  const std::array<const std::filesystem::path*, 9> folders{
      &paths.data_dir,           &paths.cache_dir,         &paths.sessions_dir,
      &paths.thumbnails_dir,     &paths.cursor_tracks_dir, &paths.keystroke_tracks_dir,
      &paths.clean_captures_dir, &paths.camera_tracks_dir, &paths.media_dir};
  for (const auto* folder : folders) {
    std::error_code ec;
    std::filesystem::create_directories(*folder, ec);
    if (ec) return std::unexpected(app_error_from_io(ec));
    if (::chmod(folder->c_str(), 0700) != 0) return std::unexpected(app_error_from_errno(errno));
  }
  return {};
}

}  // namespace

AppResult<CoreRef> build_core(const std::filesystem::path& data_dir, const std::filesystem::path& cache_dir,
                              std::shared_ptr<native::NativeInvoker> native, std::shared_ptr<Host> host) {
  LibraryPaths paths = LibraryPaths::under(data_dir, cache_dir);
  if (auto laid = lay_out_folders(paths); !laid) return std::unexpected(laid.error());

  auto db = database::open_library(paths.database_path);
  if (!db) return std::unexpected(db.error());

  auto settings = settings::load_settings(*db);
  if (!settings) return std::unexpected(settings.error());

  auto core = std::make_shared<Core>();
  core->paths = std::move(paths);
  core->db = *db;
  core->settings = *settings;
  core->presets = std::make_shared<presets::PresetStore>(core->db);
  core->native = std::move(native);
  core->host = std::move(host);
  core->recorder = std::make_shared<recorder::Recorder>();
  return core;
}

void end_core(Core& core) {
  (void)database::close_library(*core.db);
}

AppStatus mark_interrupted_sessions(const CoreRef& core) {
  const std::string now = timestamp_now();
  // The state names are the program's own constants; only the time is a parameter.
  auto changed = core->db->with([&](database::Connection& conn) {
    return conn.execute(
        "UPDATE recording_sessions SET last_state = state, state = 'interrupted', updated_at = ?1 "
        "WHERE state IN ('preparing', 'recording', 'paused', 'stopping', 'finalizing', 'processing', 'recovering')",
        now);
  });
  if (!changed) return std::unexpected(database::app_error_from_sqlite(changed.error()));
  if (*changed > 0) {
    log::warn("kovane_capture_lib::core", "{} recording session(s) were interrupted by an unexpected exit", *changed);
  }
  settings::allow_library_folders(*core);
  settle_interrupted_deletions(*core);
  cleanup_orphans(*core);
  return {};
}

namespace {

// The part that needs the main thread: tray, shortcuts, links, then the background tasks.
std::expected<void, std::string> finish_on_main(shell::AppHandle& app, const CoreRef& core,
                                                std::shared_ptr<native::NativeEventReceiver> events) {
  const settings::Settings settings = settings::current_settings(*core);
  if (auto tray = tray::create_tray(app, settings); !tray) return std::unexpected(tray.error());
  for (const auto& failure : shortcuts::sync_shortcuts(app, settings.shortcuts)) {
    log::warn(kTarget, "shortcut not registered: {}", failure);
  }

  if (auto links = app.launch_links(); !links) {
    log::warn(kTarget, "could not read the launch link: {}", links.error());
  } else if (!links->empty()) {
    url_scheme::handle_link(app, core, std::move(*links));
  }
  // Background work starts last, so the event loop never sees an event before Core exists.
  runtime::spawn(sync_capture_panel(core));
  runtime::spawn(exports::settle_interrupted_exports(core));
  runtime::spawn(video::regenerate_missing_thumbnails(core));
  runtime::spawn(native_event_loop(std::move(*events), core));
  return {};
}

// Folders, database, settings, the journal sweep and the system's capabilities: none of it needs a
// window, so it runs beside the main loop while the page loads.
std::expected<CoreRef, std::string> build_running_core(shell::AppHandle& app,
                                                       std::shared_ptr<native::NativeInvoker> native) {
  auto data_dir = app.app_data_dir();
  if (!data_dir) return std::unexpected(data_dir.error());
  auto cache_dir = app.app_cache_dir();
  if (!cache_dir) return std::unexpected(cache_dir.error());

  auto core = build_core(*data_dir, *cache_dir, native, std::make_shared<platform::ShellHost>(app));
  if (!core) return std::unexpected(core.error().display());
  shell::startup_mark("library opened");
  manage_core(*core);
  shortcuts::manage_registry(std::make_shared<shortcuts::ShortcutRegistry>());
  // The link listener is there before any step below can let a second launch's link through,
  // and before the launch link itself is handled further down.
  app.listen("deep-link://new-url", [&app](const std::string& payload) { url_scheme::on_open_url(app, payload); });

  if (auto swept = mark_interrupted_sessions(*core); !swept) return std::unexpected(swept.error().display());

  if (auto info = native::get_system_info(*native); info) {
    (*core)->system->set(std::move(*info));
  } else {
    log::error(kTarget, "could not read system capabilities: {}", info.error().display());
  }
  return *core;
}

}  // namespace

std::expected<void, std::string> setup_app(shell::AppHandle& app, std::shared_ptr<native::NativeInvoker> native,
                                           std::shared_ptr<native::NativeEventReceiver> events) {
  platform::set_app_handle(&app);
  // Commands the page sends meanwhile wait for the whole setup; a failure ends the process.
  begin_setup();
  auto worker = std::make_shared<std::thread>();
  *worker = std::thread([&app, native, events, worker] {
    auto core = build_running_core(app, native);
    app.post_to_main([&app, core = std::move(core), events, worker]() mutable {
      worker->join();
      if (!core) return app.fail_setup(core.error());
      if (auto finished = finish_on_main(app, *core, events); !finished) return app.fail_setup(finished.error());
      finish_setup();
      shell::startup_mark("setup finished");
    });
  });
  return {};
}

}  // namespace kovane
