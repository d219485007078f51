/*
 * Builds the desktop shell and carries traffic between the host program, its pages and the
 * desktop. build_shell_app claims the single instance, sets up logging and GTK, and calls start,
 * which opens the web views before the other services. run then shows the windows, runs the host's
 * setup and turns the main loop until terminate ends the process. A page message becomes a request
 * for router_; answers and emitted events go through outbox_, which page_delivery_ empties on the
 * main thread. Calls from other threads that need a window, the tray or shortcuts go through
 * run_on_main.
 */
#include "shell/shell_app.h"

#include <glib-unix.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <future>
#include <iterator>
#include <thread>

#include <fmt/format.h>
#include <spdlog/spdlog.h>
#include <nlohmann/json.hpp>

#include "config/builtin_config.h"
#include "shell/accelerator.h"
#include "shell/deep_link.h"
#include "shell/file_dialogs.h"
#include "shell/global_shortcuts.h"
#include "shell/interface_font.h"
#include "shell/ipc_channel.h"
#include "shell/link_handler.h"
#include "shell/log_sinks.h"
#include "shell/main_thread.h"
#include "shell/notifications.h"
#include "shell/page_resolver.h"
#include "shell/render_mode.h"
#include "shell/shell_log.h"
#include "shell/shell_window.h"
#include "shell/single_instance.h"
#include "shell/startup_trace.h"
#include "shell/tray.h"
#include "shell/tray_image.h"
#include "shell/updater/updater.h"

namespace kovane::shell {
namespace {

constexpr std::string_view kTarget = "kovane_shell::app";
constexpr std::string_view kDeepLinkEvent = "deep-link://new-url";
constexpr std::string_view kAutomationFlag = "--automation";

const char* env_lookup(const char* name) {
  return std::getenv(name);
}

// The kernel ends each argument with a null byte, so "app", null, "-x", null yields two entries
// with the second starting at offset 4. Empty arguments are kept, a tail without a null byte is
// taken whole, and an unreadable file gives an empty list.
std::vector<std::string> process_arguments() {
  std::vector<std::string> argv;
  std::ifstream cmdline("/proc/self/cmdline", std::ios::binary);
  const std::string text{std::istreambuf_iterator<char>(cmdline), std::istreambuf_iterator<char>()};
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\0', start);
    if (end == std::string::npos) end = text.size();
    argv.emplace_back(text.substr(start, end - start));
    start = end + 1;
  }
  return argv;
}

LaunchInfo read_launch(std::optional<std::vector<std::string>> argv) {
  LaunchInfo launch;
  launch.argv = argv ? std::move(*argv) : process_arguments();
  // Starts at 1 because entry 0 is the program's own name; an empty list skips the loop.
  for (std::size_t i = 1; i < launch.argv.size(); ++i) {
    if (launch.argv[i] == kAutomationFlag) launch.automation = true;
  }
  if (GCharPtr cwd(g_get_current_dir()); cwd) launch.cwd = cwd.get();
  return launch;
}

std::string links_json(const std::vector<std::string>& links) {
  // Arguments may hold any bytes. With the replace handler, invalid UTF-8 becomes a replacement
  // character, where the default handler would throw.
  return nlohmann::json(links).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// Registers the program as the desktop's handler of its link schemes.
void register_links(const config::BuiltinConfig& config, const std::filesystem::path& executable) {
  auto data_home = xdg_data_home(env_lookup);
  auto config_home = xdg_config_home(env_lookup);
  if (!data_home || !config_home || executable.empty()) {
    shell_log(spdlog::level::warn, kTarget, "link handler not registered: the program's location is unknown");
    return;
  }
  LinkHandlerSetup setup{.product_name = config.product.name,
                         .installed_entry = config.configuration.identifier + ".desktop",
                         .handler_entry = config.product.package_name + "-handler.desktop",
                         .executable = executable,
                         .schemes = config.configuration.plugins.deep_link.desktop_schemes,
                         .data_home = *data_home,
                         .data_dirs = xdg_data_dirs(env_lookup("XDG_DATA_DIRS")),
                         .config_home = *config_home,
                         .current_default = [](const std::string& type) -> std::optional<std::string> {
                           // Two cases are kept apart: nullopt means the type has no default
                           // application, while an empty string means it has one that carries no
                           // desktop id.
                           auto app = GObjectPtr<GAppInfo>::adopt(g_app_info_get_default_for_type(type.c_str(), FALSE));
                           if (!app) return std::nullopt;
                           const char* id = g_app_info_get_id(app.get());
                           return std::string(id ? id : "");
                         }};
  // A failed registration is logged and goes no further, so the program starts without being the
  // handler of its links.
  auto registered = register_link_handler(setup);
  if (!registered) {
    shell_log(spdlog::level::warn, kTarget, "link handler not registered: {}", registered.error());
    return;
  }
  if (registered->entry_written) {
    shell_log(spdlog::level::info, kTarget, "wrote {} for the program's links", registered->entry);
  }
  for (const auto& type : registered->defaults_set) {
    shell_log(spdlog::level::info, kTarget, "{} now opens {} links", registered->entry, type);
  }
}

// Starts `program` in place of this process; returns only when that fails.
void restart_into(const std::filesystem::path& program, const LaunchInfo& launch,
                  std::span<const std::string> schemes) {
  // The links among the arguments were handled by this run; the new one must not act on them again.
  const auto links = links_in_arguments(launch.argv, schemes);
  std::vector<std::string> arguments;
  for (std::size_t i = 0; i < launch.argv.size(); ++i) {
    // Position 0 is kept whatever it says, because it is the program name. For app, a link and
    // --x, the new program receives app and --x.
    if (i == 0 || std::find(links.begin(), links.end(), launch.argv[i]) == links.end()) {
      arguments.push_back(launch.argv[i]);
    }
  }
  if (arguments.empty()) arguments.push_back(program.string());
  // execv wants a null-terminated array of writable pointers. These point into the strings of
  // `arguments`, which must not be changed or resized from here on.
  std::vector<char*> argv;
  for (auto& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  shell_log(spdlog::level::info, kTarget, "restarting as {}", program.string());
  // A successful execv discards this process's memory, including text still buffered, so the
  // logger and the C streams are emptied first.
  if (auto logger = spdlog::default_logger()) logger->flush();
  std::fflush(nullptr);
  // Descriptors this run opened are not the new program's.
  ::close_range(3, ~0U, CLOSE_RANGE_CLOEXEC);
  ::execv(program.c_str(), argv.data());
  shell_log(spdlog::level::err, kTarget, "could not restart as {}: {}", program.string(), std::strerror(errno));
}

GObjectPtr<GdkPixbuf> window_icon(const config::WindowIcon& icon) {
  // The pixbuf constructor takes no buffer length, so pixels of any other size than width times
  // height times four bytes are refused here, before GDK could read past them. The window then
  // gets no icon.
  if (icon.rgba.size() != std::size_t{config::WindowIcon::kWidth} * config::WindowIcon::kHeight * 4) return {};
  // The pixbuf refers to these pixels without copying them and gets no release function, so the
  // configuration must outlive the icon.
  return GObjectPtr<GdkPixbuf>::adopt(gdk_pixbuf_new_from_data(icon.rgba.data(), GDK_COLORSPACE_RGB, TRUE, 8,
                                                               config::WindowIcon::kWidth, config::WindowIcon::kHeight,
                                                               config::WindowIcon::kWidth * 4, nullptr, nullptr));
}

}  // namespace

// Keeps a pointer to `config`, which must therefore outlive the application. The callbacks given
// to the router, the delivery task and the outbox capture `this`, so the object must stay at one
// address.
ShellApp::ShellApp(const config::BuiltinConfig& config, Builder::State state, AppDirs dirs, LaunchInfo launch)
    : config_(&config),
      state_(std::move(state)),
      dirs_(std::move(dirs)),
      launch_(std::move(launch)),
      router_(
          [this](std::string_view command, const IpcCaller& caller) {
            return config_->acl.allowed(command,
                                        config::CommandCaller{caller.window_label, caller.window_label, caller.local});
          },
          state_.invoke,
          [this](const std::string& label) {
            // Requests may be read off the main thread; the window is the main thread's.
            post_to_main([this, label] {
              // The window is looked up when the posted work runs, not when the request was read,
              // since it may have closed in between.
              if (auto* window = find_window(label)) window->begin_drag();
            });
          }),
      page_delivery_([this] { deliver_to_pages(); }),
      outbox_([this] { page_delivery_.request(); }) {
  sources_.config = config_;
  sources_.scope = &scope_;
}

ShellApp::~ShellApp() = default;

// Takes over the instance lock and brings up the services in order of how long the first screen
// waits for them. A service whose plugin is not registered is left null, and the methods that use
// it test for that.
std::expected<void, std::string> ShellApp::start(std::unique_ptr<SingleInstanceServer> instance,
                                                 PageAppearance page_appearance) {
  instance_ = std::move(instance);
  page_appearance_ = page_appearance;
  if (state_.deep_link) {
    // Filled before the first page load begins, so a command asking for the launch links finds
    // them in place.
    launch_links_ = links_in_arguments(launch_.argv, config_->configuration.plugins.deep_link.desktop_schemes);
  }
  // The web view's processes take longest to start of all, and the first screen waits for them:
  // they are started first, and the rest of the shell is made while they load.
  open_web_views();
  // Once the web view's processes are on their way, which take far longer than reading the fonts.
  if (!interface_font_installed()) {
    // Relies on open_web_views having filled channels_; run any earlier, this loop would find no
    // page to style.
    for (auto& [label, channel] : channels_) add_page_style(channel->manager(), without_interface_font_css());
  }
  startup_mark("interface font checked");

  // The file this run started from: an update replaces that file, whatever /proc says later.
  std::error_code ec;
  // On failure program_ stays empty, and its users take that as unknown: no leftovers are removed,
  // no links are registered, and updater() returns an error.
  program_ = std::filesystem::canonical("/proc/self/exe", ec);
  if (state_.updater && !program_.empty()) updater::Updater::remove_leftovers(dirs_.cache / "updates", program_);
  if (state_.deep_link) register_links(*config_, program_);
  if (state_.notifications) {
    // The installed desktop entry and its icon are named after the application identifier.
    const auto& id = config_->configuration.identifier;
    notifier_ = std::make_unique<Notifier>(NotifierIdentity{config_->product.name, id, id});
  }
  if (state_.global_shortcuts) {
    shortcuts_ = std::make_unique<GlobalShortcuts>([this](const std::string& accelerator) {
      (*state_.global_shortcuts)(*this, accelerator, ShortcutState::Pressed);
    });
  }
  return {};
}

// Prepares everything the web processes read at their start, then makes the context, then the
// windows. The order matters: a renderer choice or media path set after the context exists would
// come too late.
void ShellApp::open_web_views() {
  // WebDriver takes its screenshots from the composited picture, which only the GL path makes; a
  // benchmark that takes none asks for the painting a user's session gets with
  // KOVANE_AUTOMATION_PAINT=user.
  const char* automation_paint = env_lookup("KOVANE_AUTOMATION_PAINT");
  // An ordinary run gives true. An automation run gives false unless KOVANE_AUTOMATION_PAINT is
  // exactly "user".
  const bool painted_as_for_users =
      !launch_.automation || (automation_paint && std::string_view(automation_paint) == "user");
  // The && skips the graphics probe when automation needs the GL path anyway.
  paint_with_processor_ = painted_as_for_users && gl_is_software(read_graphics_facts(env_lookup));
  if (paint_with_processor_) {
    shell_log(spdlog::level::info, kTarget, "OpenGL here runs on the processor; the page is drawn without it");
    // The buffer-sharing renderer sets up OpenGL in this process before the web view's processes
    // start, which on the processor holds the first screen back by a tenth of a second or more; the
    // page is painted in memory either way. Set before the context, which reads it once.
    if (!env_lookup("WEBKIT_DISABLE_DMABUF_RENDERER")) ::setenv("WEBKIT_DISABLE_DMABUF_RENDERER", "1", 1);
  }

  // Before the web process starts: it reads where the media files come from at its start.
  expose_media_files();

  const auto webview_data = dirs_.data / "webview";
  const auto webview_cache = dirs_.cache / "webview";
  auto* manager = webkit_website_data_manager_new("base-data-directory", webview_data.c_str(), "base-cache-directory",
                                                  webview_cache.c_str(), nullptr);
  context_ = GObjectPtr<WebKitWebContext>::adopt(webkit_web_context_new_with_website_data_manager(manager));
  // The context holds its own reference to the data manager, so the one from creation is released
  // here.
  g_object_unref(manager);
  // The handlers receive the address of sources_, which in turn points at config_ and scope_. They
  // are registered before the windows below load their first page.
  register_uri_schemes(context_.get(), &sources_);
  if (launch_.automation) {
    webkit_web_context_set_automation_allowed(context_.get(), TRUE);
    g_signal_connect(context_.get(), "automation-started", G_CALLBACK(on_automation_started), this);
  }

  startup_mark("web context made");
  icon_ = window_icon(config_->default_icon);
  if (!dirs_.config.empty()) {
    // Earlier builds kept the window's place here; the window now opens centred at every start.
    std::error_code ignored;
    std::filesystem::remove(dirs_.config / "window-state.json", ignored);
  }
  // Windows not marked `create` are skipped, so a later find_window for such a label returns null.
  for (const auto& window : config_->configuration.app.windows) {
    if (window.create) open_window(window);
  }
  startup_mark("page load started");
}

// The web view's media player runs in the web process and reads library files through our
// GStreamer source, which asks the media service; without the service, media elements only fail.
void ShellApp::expose_media_files() {
  if (auto made = ensure_private_dir(dirs_.runtime); !made) {
    shell_log(spdlog::level::warn, kTarget, "media files are not available to the page: {}", made.error());
    return;
  }
  // The service stays in a local variable until it has started; after a failure media_ remains
  // null and the half-made service is destroyed on return.
  auto service = std::make_unique<AssetMediaService>(scope_, dirs_.runtime / "media.sock");
  if (auto started = service->start(); !started) {
    shell_log(spdlog::level::warn, kTarget, "media files are not available to the page: {}", started.error());
    return;
  }
  // Reached once the service has started, so the web process is not pointed at a socket that
  // nobody serves.
  expose_asset_media(asset_media_plugin_dir(), service->socket_path());
  media_ = std::move(service);
}

void ShellApp::open_window(const config::WindowConfig& config) {
  // The channel comes first because the window is built around its content manager. The callback
  // owns a copy of the label, as it runs long after this call has returned.
  auto channel =
      std::make_unique<IpcChannel>([this, label = config.label](std::expected<std::string, IpcRequestError> message) {
        on_page_message(label, std::move(message));
      });
  WindowSetup setup;
  // Stores an address, so `config` must be the entry inside config_ and not a temporary copy.
  setup.config = &config;
  setup.context = context_.get();
  setup.content = channel->manager();
  setup.controlled_by_automation = launch_.automation;
  setup.icon = icon_.get();
  setup.paint_with_processor = paint_with_processor_;
  setup.page_appearance = page_appearance_;
  setup.start_url = fmt::format("{}/{}", config::kAppOrigin, config.url);
  auto window = std::make_unique<ShellWindow>(
      setup, [this](ShellWindow& source, WindowEvent& event) { on_window_event(source, event); });
  channels_[config.label] = std::move(channel);
  windows_[config.label] = std::move(window);
}

// A destroyed window stays in the map until the idle callback of on_window_event removes it. The
// alive() test hides it in the meantime, so callers treat closed and unknown labels alike. Call it
// on the main thread, where the map is changed.
ShellWindow* ShellApp::find_window(std::string_view label) const {
  auto found = windows_.find(label);
  if (found == windows_.end() || !found->second->alive()) return nullptr;
  return found->second.get();
}

void ShellApp::on_window_event(ShellWindow& window, WindowEvent& event) {
  // Copied, because the idle callback below needs the label after the window may be gone.
  const std::string label = window.label();
  // The host sees each event first and receives it by reference; only a destroyed window needs
  // further work here.
  if (state_.window_event) state_.window_event(*this, label, event);
  if (event.kind != WindowEventKind::Destroyed) return;
  // The window object is still on the stack of its own signal; drop it once GTK is done.
  g_idle_add(
      +[](gpointer data) -> gboolean {
        // Takes back the pair allocated for g_idle_add, so it is freed on leaving the callback.
        std::unique_ptr<std::pair<ShellApp*, std::string>> request(
            static_cast<std::pair<ShellApp*, std::string>*>(data));
        ShellApp* app = request->first;
        // The window is erased before the channel, because it was created with that channel's
        // content manager.
        app->windows_.erase(request->second);
        app->channels_.erase(request->second);
        const bool last = app->windows_.empty();
        if (last) {
          shell_log(spdlog::level::info, kTarget, "the last window closed; exiting");
          app->exit(0);
        }
        return G_SOURCE_REMOVE;
      },
      new std::pair<ShellApp*, std::string>(this, label));
}

void ShellApp::on_page_message(const std::string& label, std::expected<std::string, IpcRequestError> message) {
  ShellWindow* window = find_window(label);
  // With the window gone there is no page left to answer, so the message is dropped.
  if (!window) return;
  // Records the page's generation and whether it is local while still on the main thread. The
  // worker then needs no window, and an answer that arrives after a reload still carries the old
  // generation and is left out of the new page.
  PageCaller caller{PageTarget{label, window->page_generation()}, IpcCaller{label, window->shows_local_page()}};
  // Large texts are parsed on the intake worker to keep the main loop turning, while small ones
  // and read errors are handled at once. A small request can therefore overtake a large one sent
  // before it.
  if (message && message->size() >= kIntakeMinimumBytes) {
    intake_.submit([this, caller = std::move(caller), text = std::move(*message)]() mutable {
      read_page_request(caller, std::move(text));
    });
    return;
  }
  read_page_request(caller, std::move(message));
}

void ShellApp::read_page_request(const PageCaller& caller, std::expected<std::string, IpcRequestError> message) {
  // A function that makes delivery functions: given a trace name, it returns the callback a
  // resolver keeps. The page is captured by value because an answer may come long after `caller`
  // is gone.
  const auto deliver_to = [this, page = caller.page](std::string trace) {
    return [this, page, trace = std::move(trace)](std::string script) {
      outbox_.push(PageDelivery{.script = std::move(script), .target = page, .trace = trace});
    };
  };
  // A read error from the channel is passed on unchanged, so it shares the refusal path with a
  // parse error.
  std::expected<IpcRequest, IpcRequestError> request =
      message ? parse_ipc_request(*message) : std::unexpected(message.error());
  if (!request) {
    shell_log(spdlog::level::warn, kTarget, "page request refused: {}", request.error().reason);
    // A refusal can reach the page's promise only when the request's id could be read; without
    // one, the log entry is the only trace.
    if (request.error().id) {
      const std::uint64_t id = *request.error().id;
      // This resolver lives for one statement. reject marks it answered, so its destructor sends
      // nothing more.
      PageResolver(id, "?", deliver_to(startup_tracing() ? fmt::format("? #{}", id) : std::string()))
          .reject(json_quote(request.error().reason));
    }
    return;
  }
  std::string trace = startup_tracing() ? fmt::format("{} #{}", request->command, request->id) : std::string();
  startup_mark("page asks ", trace);
  // Command and id are copied before the request is moved into dispatch below. The resolver is
  // shared, and when its last holder lets go without answering, its destructor rejects the
  // promise.
  auto resolver = std::make_shared<PageResolver>(request->id, request->command, deliver_to(std::move(trace)));
  router_.dispatch(std::move(*request), caller.ipc, std::move(resolver));
}

bool ShellApp::has_window(std::string_view label) const {
  // Capturing by reference works here and in the calls below because run_on_main returns only
  // after the work has finished. A caller on another thread waits for the main loop to turn.
  return run_on_main([&] { return find_window(label) != nullptr; });
}

ShellStatus ShellApp::window_request(std::string_view label, WindowRequest request) {
  return run_on_main([&]() -> ShellStatus {
    ShellWindow* window = find_window(label);
    if (!window) return std::unexpected(fmt::format("window `{}` not found", label));
    return window->request(request);
  });
}

ShellStatus ShellApp::emit(std::string_view event, std::string payload_json) {
  // Both checks run on the calling thread, so a bad name or payload is reported to the emitter
  // directly. Success means the event was queued, not that a page has run it.
  if (!valid_event_name(event)) {
    return std::unexpected(
        fmt::format("invalid event name `{}`: use only alphanumeric characters, `-`, `/`, `:` and `_`", event));
  }
  if (!is_json(payload_json)) return std::unexpected(fmt::format("the payload of `{}` is not valid JSON", event));
  queue_event(std::string(event), std::move(payload_json));
  return {};
}

// The script is written here, on the emitting thread, so the main thread only hands it over.
void ShellApp::queue_event(std::string event, std::string payload_json) {
  // The script and the trace are made before `event` and `payload_json` are moved into the
  // delivery below, which would leave them empty.
  std::string script = emit_script(event, payload_json);
  std::string trace = startup_tracing() ? "event " + event : std::string();
  outbox_.push(PageDelivery{.script = std::move(script),
                            .event = std::move(event),
                            .payload_json = std::move(payload_json),
                            .trace = std::move(trace)});
}

void ShellApp::deliver_to_pages() {
  // Takes the whole queue in one step; deliveries pushed from now on belong to a later turn.
  const std::vector<PageDelivery> batch = outbox_.take();
  // An empty batch is normal: a push asks for its wake after releasing the outbox lock, so a run
  // already under way may have taken that delivery.
  if (batch.empty()) return;
  // An answer whose page has gone (the window closed, or the page loaded anew) is dropped here.
  for (auto& [label, window] : windows_) {
    if (!window->alive()) continue;
    // Scripts are built separately for each window, because the answers among them are chosen by
    // label and page generation while events go to each window.
    for (auto& script : page_batch_scripts(batch, label, window->page_generation())) {
      window->evaluate(script, startup_tracing() ? fmt::format("a batch of {}", batch.size()) : "");
    }
  }
  // The shell's own listeners run after the windows have been given the batch. Answers have no
  // event name and are skipped.
  for (const auto& delivery : batch) {
    startup_mark("page delivered ", delivery.trace);
    if (delivery.event.empty()) continue;
    std::vector<Listener> listeners;
    {
      // Listeners are copied under the lock and called without it, so a listener may call listen
      // itself without deadlock. One added that way first hears the next delivery.
      std::lock_guard lock(listeners_mutex_);
      auto [first, last] = listeners_.equal_range(delivery.event);
      for (auto it = first; it != last; ++it) listeners.push_back(it->second);
    }
    for (auto& listener : listeners) listener(delivery.payload_json);
  }
}

// Several handlers may share one event name. Whichever thread registers a handler, it is called
// from deliver_to_pages on the main thread.
void ShellApp::listen(std::string event, std::function<void(const std::string& payload_json)> handler) {
  std::lock_guard lock(listeners_mutex_);
  listeners_.emplace(std::move(event), std::move(handler));
}

ShellStatus ShellApp::allow_asset_path(const std::filesystem::path& path, bool recursive) {
  // sources_ points at this same scope_, so the URI scheme handlers see a newly allowed path
  // without being registered again.
  return scope_.allow(path, recursive);
}

ShellStatus ShellApp::create_tray(std::vector<TrayMenuItem> menu, std::function<void(const std::string& id)> on_click) {
  return run_on_main([&]() -> ShellStatus {
    // Tested inside the main-thread work, so two threads creating a tray together are put in order
    // and the second gets the error.
    if (tray_) return std::unexpected(std::string("the tray icon already exists"));
    // The tray host reads the image from the private runtime folder, which is the user's own.
    if (auto made = ensure_private_dir(dirs_.runtime); !made) return std::unexpected(made.error());
    auto icon = write_tray_image(dirs_.runtime, config_->product.package_name + "-tray");
    if (!icon) return std::unexpected(icon.error());
    auto tray =
        Tray::create(config_->product.package_name, config_->product.name, *icon, std::move(menu), std::move(on_click));
    if (!tray) return std::unexpected(tray.error());
    // tray_ is set only after every step has succeeded, so a failed attempt can simply be
    // repeated.
    tray_ = std::move(*tray);
    return {};
  });
}

ShellStatus ShellApp::set_tray_menu(std::vector<TrayMenuItem> menu) {
  return run_on_main([&]() -> ShellStatus {
    // As in the other tray setters, a missing tray is an error for the caller rather than a silent
    // no-op, and the test runs on the thread that creates the tray.
    if (!tray_) return std::unexpected(std::string("there is no tray icon"));
    return tray_->set_menu(std::move(menu));
  });
}

ShellStatus ShellApp::set_tray_title(std::optional<std::string> title) {
  return run_on_main([&]() -> ShellStatus {
    if (!tray_) return std::unexpected(std::string("there is no tray icon"));
    tray_->set_title(title);
    return {};
  });
}

ShellStatus ShellApp::set_tray_visible(bool visible) {
  return run_on_main([&]() -> ShellStatus {
    if (!tray_) return std::unexpected(std::string("there is no tray icon"));
    tray_->set_visible(visible);
    return {};
  });
}

bool ShellApp::tray_shown() const {
  // No tray counts as not shown; the null test must come first.
  return run_on_main([&] { return tray_ != nullptr && tray_->shown(); });
}

ShellStatus ShellApp::set_tray_item_text(std::string_view id, std::string text) {
  return run_on_main([&]() -> ShellStatus {
    if (!tray_) return std::unexpected(std::string("there is no tray icon"));
    return tray_->set_item_text(id, text);
  });
}

// Checks the text alone and discards the parsed result. It registers nothing and works without the
// global-shortcut plugin.
ShellStatus ShellApp::parse_accelerator(std::string_view accelerator) const {
  auto parsed = parse_accelerator_text(accelerator);
  if (!parsed) return std::unexpected(parsed.error());
  return {};
}

ShellStatus ShellApp::register_shortcut(std::string_view accelerator) {
  // shortcuts_ is filled by start when the plugin is registered, so null here means the plugin is
  // absent. The registration itself then moves to the main thread.
  if (!shortcuts_) return std::unexpected(std::string("the global-shortcut plugin is not registered"));
  return run_on_main([&] { return shortcuts_->register_accelerator(accelerator); });
}

ShellStatus ShellApp::unregister_all_shortcuts() {
  if (!shortcuts_) return std::unexpected(std::string("the global-shortcut plugin is not registered"));
  run_on_main([&] { shortcuts_->unregister_all(); });
  return {};
}

// `kind` is a FileDialogKind carried as an int; the three methods below make that cast and differ
// in nothing else.
std::optional<std::filesystem::path> ShellApp::file_dialog(int kind, const FileDialogOptions& options) {
  if (!state_.dialogs) {
    shell_log(spdlog::level::err, kTarget, "a file dialog was asked for, but the dialog plugin is not registered");
    return std::nullopt;
  }
  return run_file_dialog(static_cast<FileDialogKind>(kind), options, [this]() -> GtkWindow* {
    ShellWindow* main = find_window("main");
    // The main window becomes the dialog's parent only while it is alive and visible; otherwise
    // the dialog gets no parent.
    return main && gtk_widget_get_visible(GTK_WIDGET(main->window())) ? main->window() : nullptr;
  });
}

std::optional<std::filesystem::path> ShellApp::pick_folder(const FileDialogOptions& options) {
  return file_dialog(static_cast<int>(FileDialogKind::PickFolder), options);
}

std::optional<std::filesystem::path> ShellApp::save_file(const FileDialogOptions& options) {
  return file_dialog(static_cast<int>(FileDialogKind::SaveFile), options);
}

std::optional<std::filesystem::path> ShellApp::open_file(const FileDialogOptions& options) {
  return file_dialog(static_cast<int>(FileDialogKind::OpenFile), options);
}

void ShellApp::notify(std::string title, std::string body) {
  // Without the notification plugin the message is dropped silently, since notifier_ was never
  // made.
  if (notifier_) notifier_->notify(std::move(title), std::move(body));
}

// An error means the plugin is absent, while an empty list means this launch brought no links.
// Links from later launches do not appear here; on_second_launch sends them as events.
std::expected<std::vector<std::string>, std::string> ShellApp::launch_links() const {
  if (!state_.deep_link) return std::unexpected(std::string("the deep-link plugin is not registered"));
  return launch_links_;
}

std::expected<std::unique_ptr<updater::Updater>, std::string> ShellApp::updater(std::string_view arch) const {
  if (!state_.updater) return std::unexpected(std::string("the updater plugin is not registered"));
  if (program_.empty()) return std::unexpected(std::string("the program's own file is unknown"));
  const auto& builtin = config_->configuration.plugins.updater;
  // Read on each call rather than kept, so an updater made later sees the settings as they are
  // then. The built-in endpoints and key are passed along.
  auto settings = updater::read_updater_settings(dirs_.config, {builtin.endpoints, builtin.pubkey});
  if (!settings) return std::unexpected(settings.error());
  // Downloads go to the same "updates" folder that start clears of leftovers, so the two paths
  // must change together.
  auto made = updater::Updater::create(updater::UpdaterContext{.settings = std::move(*settings),
                                                               .current_version = config_->product.version.to_string(),
                                                               .platform = updater::platform_key(arch),
                                                               .program = program_,
                                                               .download_dir = dirs_.cache / "updates"});
  if (!made) return std::unexpected(made.error());
  return std::make_unique<updater::Updater>(std::move(*made));
}

void ShellApp::restart(const std::filesystem::path& program) {
  post_to_main([this, program] {
    // Set before exit so that terminate finds the program to start. On the main thread both lines
    // run inline, and the switch happens once control is back in run.
    restart_program_ = program;
    exit(0);
  });
  // The main thread shuts down and starts the new program in place of this process; a caller on
  // another thread never resumes, so it never answers as if the old program went on.
  if (on_main_thread()) return;
  while (true) std::this_thread::sleep_for(std::chrono::hours(1));
}

void ShellApp::post_to_main(std::function<void()> work) {
  // The shell:: prefix is needed: without it the name would resolve to this very method and
  // recurse without end.
  shell::post_to_main(std::move(work));
}

// May be called from any thread. On the main thread the work runs inline and the process ends
// inside this call.
void ShellApp::fail_setup(std::string error) {
  shell::post_to_main([this, error = std::move(error)] { end_failed_setup(error); });
}

void ShellApp::end_failed_setup(const std::string& error) {
  shell_log(spdlog::level::err, kTarget, "Failed to setup app: {}", error);
  // Repeated on standard error because the logger writes to standard output and the log file,
  // where someone starting the program from a script might miss it.
  std::fprintf(stderr, "Failed to setup app: %s\n", error.c_str());
  terminate(1);
}

void ShellApp::exit(int code) {
  post_to_main([this, code] {
    exit_code_ = code;
    // Remembers a request made before the loop exists. If setup calls exit(3), run finds this
    // flag, skips gtk_main and terminates with 3.
    quit_requested_ = true;
    // gtk_main_quit needs a running loop. running_ stays false during setup, so an exit asked for
    // then leaves any nested loop alone.
    if (running_ && gtk_main_level() > 0) gtk_main_quit();
  });
}

void ShellApp::on_second_launch(Handover handover) {
  // The host's callback runs before the link event is queued, and it still needs handover.argv
  // whole for the search below.
  if (state_.single_instance) (*state_.single_instance)(*this, handover.argv, handover.cwd);
  if (!state_.deep_link) return;
  auto links = links_in_arguments(handover.argv, config_->configuration.plugins.deep_link.desktop_schemes);
  if (!links.empty()) queue_event(std::string(kDeepLinkEvent), links_json(links));
}

WebKitWebView* ShellApp::web_view(std::string_view label) const {
  ShellWindow* window = find_window(label);
  return window ? window->view() : nullptr;
}

// WebKit asks for a view to drive when a session begins; it gets the existing main view instead of
// a new one.
GtkWidget* ShellApp::on_automation_web_view(WebKitAutomationSession*, gpointer self) {
  // Automation drives the main window's own view, created for it with is-controlled-by-automation.
  return GTK_WIDGET(static_cast<ShellApp*>(self)->web_view("main"));
}

void ShellApp::on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer self) {
  auto* app = static_cast<ShellApp*>(self);
  WebKitApplicationInfo* info = webkit_application_info_new();
  webkit_application_info_set_name(info, app->config_->product.name.c_str());
  const auto& version = app->config_->product.version;
  webkit_application_info_set_version(info, version.major, version.minor, version.patch);
  webkit_automation_session_set_application_info(session, info);
  // The session keeps its own reference to the information, so the one from creation is released.
  webkit_application_info_unref(info);
  g_signal_connect(session, "create-web-view", G_CALLBACK(on_automation_web_view), app);
}

// g_unix_signal_add calls this from the main loop and not inside the signal handler, so logging
// and taking locks are allowed.
gboolean ShellApp::on_termination_signal(gpointer self) {
  auto* app = static_cast<ShellApp*>(self);
  shell_log(spdlog::level::info, kTarget, "asked to end by a signal");
  // With a host callback, the host decides what to do about the request; without one, the program
  // exits with 0.
  if (app->run_event_) {
    app->run_event_(*app, RunEvent::ExitRequested);
  } else {
    app->exit(0);
  }
  // Keeps the source installed, so a second signal is handled in the same way instead of ending
  // the process at once.
  return G_SOURCE_CONTINUE;
}

void ShellApp::run(RunEventFn on_event) {
  // Stored before anything else, because the signal handler and terminate both use it, even when
  // setup fails.
  run_event_ = std::move(on_event);
  // A session's end or a Ctrl+C in a terminal quits as the menu does, on this loop, rather than
  // cutting the process short.
  for (int number : {SIGTERM, SIGINT}) g_unix_signal_add(number, &ShellApp::on_termination_signal, this);
  // Windows marked visible are shown before setup runs, so a slow setup does not delay the first
  // sight of the program.
  for (const auto& window : config_->configuration.app.windows) {
    if (!window.visible) continue;
    if (ShellWindow* shown = find_window(window.label)) shown->show();
  }
  startup_mark("window shown");
  if (state_.setup) {
    auto done = state_.setup(*this);
    // end_failed_setup ends the process, so the lines below are reached only after a successful
    // setup.
    if (!done) end_failed_setup(done.error());
  }
  running_ = true;
  if (startup_tracing()) {
    // An idle callback runs once the loop turns, so the mark records the loop at work rather than
    // the moment before it starts.
    g_idle_add(
        +[](gpointer) -> gboolean {
          startup_mark("main loop running");
          return G_SOURCE_REMOVE;
        },
        nullptr);
  }
  if (!quit_requested_) gtk_main();
  // Control does not come back from here; callers of run must not rely on code placed after it.
  terminate(exit_code_);
}

void ShellApp::terminate(int code) {
  // Before the instance lock goes: a launch that takes over must find the program's files settled.
  if (run_event_) run_event_(*this, RunEvent::Exit);
  // Worker threads of the host may still run; leave without running static destructors under them.
  instance_.reset();
  // Comes after the instance lock is released; otherwise the new program would find this one still
  // holding it and hand its launch over to a process about to vanish.
  if (!restart_program_.empty()) {
    restart_into(restart_program_, launch_, config_->configuration.plugins.deep_link.desktop_schemes);
    code = 1;  // the new program is in place, but it did not start
  }
  // _Exit skips the usual flushing of C streams, so buffered output is written out by hand first.
  if (auto logger = spdlog::default_logger()) logger->flush();
  std::fflush(nullptr);
  std::_Exit(code);
}

// Returns an application ready for run, or the reason it could not be built. The order is
// deliberate: thread, folders, instance, logging, GTK, then the shell itself, each needing
// something from those before it or having to precede those after it.
std::expected<std::unique_ptr<ShellApp>, std::string> build_shell_app(const config::BuiltinConfig& config,
                                                                      Builder::State state) {
  // Must come first: post_to_main and run_on_main compare the calling thread with the one recorded
  // here.
  mark_main_thread();
  LaunchInfo launch = read_launch(std::move(state.argv));
  auto dirs = app_dirs(config.configuration.identifier, env_lookup);
  if (!dirs) return std::unexpected(dirs.error());

  // Hand-overs wait in the main loop's queue until the application exists and the loop runs.
  auto target = std::make_shared<std::atomic<ShellApp*>>(nullptr);
  std::unique_ptr<SingleInstanceServer> instance;
  if (state.single_instance) {
    auto claim = claim_instance(dirs->runtime, Handover{launch.argv, launch.cwd}, [target](Handover handover) {
      post_to_main([target, handover = std::move(handover)]() mutable {
        // The pointer is read when the queued work runs. If it is still null, the hand-over is
        // dropped.
        if (ShellApp* app = target->load()) app->on_second_launch(std::move(handover));
      });
    });
    if (!claim) return std::unexpected(fmt::format("single instance: {}", claim.error()));
    // Another instance has taken this launch. Leaving before install_logging keeps the short-lived
    // process from opening or rotating the running program's log file.
    if (std::holds_alternative<HandedOver>(*claim)) {
      std::fflush(nullptr);
      std::_Exit(0);
    }
    instance = std::move(std::get<std::unique_ptr<SingleInstanceServer>>(*claim));
  }

  if (state.logging) {
    if (auto installed = install_logging(dirs->logs, state.logging->file_name, state.logging->max_file_size);
        !installed) {
      // The warning goes through the logger just installed, which already writes to standard
      // output; a missing log file does not stop the start.
      shell_log(spdlog::level::warn, kTarget, "logging to standard output only: {}", installed.error());
    }
  }

  // Read while GTK starts: the window needs it before it is made.
  std::future<PageAppearance> page_appearance;
  // std::async copies the callback and the path into its own thread, so `state` and `dirs` remain
  // usable here. If GTK fails below, the future's destructor waits for that thread.
  if (state.page_appearance) page_appearance = std::async(std::launch::async, state.page_appearance, dirs->data);

  g_set_prgname(config.product.package_name.c_str());
  g_set_application_name(config.product.name.c_str());
  if (!gtk_init_check(nullptr, nullptr)) return std::unexpected(std::string("cannot open the display"));
  startup_mark("gtk initialised");

  // Waits for the read to finish. Without a callback the future is not valid, get must not be
  // called, and the default appearance is used.
  const PageAppearance appearance = page_appearance.valid() ? page_appearance.get() : PageAppearance{};
  startup_mark("page theme read");
  // `state`, `dirs` and `launch` are moved from here on; whatever needed them, such as the
  // instance claim and the logging setup, has already run.
  auto app = std::make_unique<ShellApp>(config, std::move(state), std::move(*dirs), std::move(launch));
  // Stored before start, so a hand-over that reaches the main loop during or after start finds the
  // application.
  target->store(app.get());
  if (auto started = app->start(std::move(instance), appearance); !started) return std::unexpected(started.error());
  return app;
}

}  // namespace kovane::shell
