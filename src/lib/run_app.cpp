/*
 * Takes the process from its command line into the main loop, which it does not return from. The
 * order is fixed: the version query, the event channel and its handler, the builder's
 * registrations, the context, then the build and the loop. The native layer's invoker and event
 * receiver are made here but only handed to the setup hook, which the shell runs later. A failure
 * that run_app itself detects prints one line to standard error and ends the process.
 */
#include "lib/run_app.h"

#include <pthread.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include <fmt/core.h>

#include "config/builtin_config.h"
#include "config/context.h"
#include "core/library_paths.h"
#include "kovane_native.h"
#include "lib/invoke_handler.h"
#include "lib/setup.h"
#include "lib/window_handlers.h"
#include "platform/native/events.h"
#include "platform/native/invoker.h"
#include "platform/shortcuts.h"
#include "runtime/freed_memory.h"
#include "settings/load.h"
#include "shell/app.h"
#include "shell/startup_trace.h"

namespace kovane {
namespace {

constexpr size_t kContextThreadStack = 8 * 1024 * 1024;

// Leaves through std::exit, so exit handlers and static destructors run, but the locals of the
// calling functions are not destroyed.
[[noreturn]] void fatal(const std::string& message, int status = 1) {
  std::fputs((message + "\n").c_str(), stderr);
  std::exit(status);
}

// Lives on the starting function's stack, which works only because that function joins the thread
// before it reads the job or returns.
struct ContextJob {
  std::unique_ptr<config::BuiltinConfig> context;
};

void* build_context_thread(void* arg) {
  auto* job = static_cast<ContextJob*>(arg);
  // An exception leaving a thread's start function would end the process through std::terminate.
  // Here it becomes an empty context, which the starter reports after the join.
  try {
    job->context = config::build_context();
  } catch (...) {
    job->context.reset();
  }
  return nullptr;
}

// The configuration and asset table are built on a thread of their own with a generous stack.
std::unique_ptr<config::BuiltinConfig> build_context_on_startup_thread() {
  ContextJob job;
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, kContextThreadStack);
  pthread_t thread;
  // pthread_create returns its error number instead of setting errno, so rc is what strerror gets.
  int rc = pthread_create(&thread, &attr, &build_context_thread, &job);
  pthread_attr_destroy(&attr);
  if (rc != 0) fatal(fmt::format("unable to create thread with 8MiB stack: {}", std::strerror(rc)));
  pthread_setname_np(thread, "context-creation");
  pthread_join(thread, nullptr);
  if (!job.context) fatal("the generated application context failed during creation", 101);
  // A member is not moved implicitly on return, and a unique_ptr cannot be copied, so std::move is
  // required.
  return std::move(job.context);
}

// "--version" answers before anything starts, so it never reaches a running instance.
bool asks_for_version(int argc, char** argv) {
  // Starts at 1 to skip the program's own name; the argument counts at any later position, but
  // only as an exact match.
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--version") == 0) return true;
  }
  return false;
}

}  // namespace

void run_app(int argc, char** argv, void (*load_native_layer)()) {
  if (asks_for_version(argc, argv)) {
    std::puts(config::version_line(config::kAppVersion).c_str());
    std::exit(0);
  }
  shell::startup_mark("main");
  runtime::keep_allocator_thresholds_fixed();
  // The channel is installed before the handler is registered, so no event reaches on_event while
  // there is no channel.
  auto receiver = native::install_event_channel();
  if (!receiver) fatal("native bridge initialization failed: " + receiver.error().debug());
  kovane_native_set_event_handler(&native::on_event);

  // Shared pointers let the setup hook hold both objects by copy and pass them on to its worker
  // thread.
  auto invoker = std::make_shared<native::NativeLayer>();
  auto events = std::make_shared<native::NativeEventReceiver>(std::move(*receiver));

  shell::Builder builder;
  builder.command_line(std::vector<std::string>(argv, argv + argc));
  builder.single_instance(&on_second_instance)
      .logging(shell::LoggingConfig{.file_name = "kovane capture.log", .max_file_size = 40000})
      .deep_link()
      .updater()
      .notifications()
      .dialogs()
      .global_shortcuts([](shell::AppHandle& app, const std::string& accelerator, shell::ShortcutState state) {
        shortcuts::on_shortcut(app, accelerator, state);
      });
  // Loading the layer takes the dynamic loader's lock for a while; the window is shown before, as
  // showing it needs that lock too.
  builder.setup([invoker, events, load_native_layer](shell::AppHandle& app) {
    load_native_layer();
    return setup_app(app, invoker, events);
  });
  builder.on_window_event(&on_window_event);
  builder.invoke_handler(&invoke_handler);
  builder.page_appearance([](const std::filesystem::path& data_dir) {
    const auto stored = settings::stored_appearance(LibraryPaths::under(data_dir, {}).database_path);
    shell::PageAppearance appearance;
    // System leaves the field at its default: a stored Dark theme with System motion sets the
    // theme alone.
    switch (stored.theme) {
      case settings::AppearanceTheme::Light: appearance.theme = shell::PageTheme::Light; break;
      case settings::AppearanceTheme::Dark: appearance.theme = shell::PageTheme::Dark; break;
      case settings::AppearanceTheme::System: break;
    }
    switch (stored.motion) {
      case settings::MotionPreference::Reduce: appearance.motion = shell::PageMotion::Reduce; break;
      case settings::MotionPreference::Full: appearance.motion = shell::PageMotion::Full; break;
      case settings::MotionPreference::System: break;
    }
    return appearance;
  });

  // The calling thread waits for the join inside, so the second thread gives a larger stack, not
  // parallel work.
  auto context = build_context_on_startup_thread();
  shell::startup_mark("context built");
  auto app = builder.build(*context);
  if (!app) fatal("error while building kovane capture: " + app.error());
  shell::startup_mark("application built");
  (*app)->run(&on_run_event);
  std::abort();  // run() never returns
}

}  // namespace kovane
