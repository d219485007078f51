// Starts the host core without a window on a given data folder and invokes commands by name:
//   host-driver --data DIR [--cache DIR] [--timeout SECONDS] COMMAND [ARGS_JSON]
//   host-driver --data DIR [--cache DIR] [--timeout SECONDS] action NAME
//   host-driver --data DIR [--cache DIR] [--timeout SECONDS] -
// Native events are dispatched as in the program, and the main thread runs the program's main loop
// (GTK's, when a display answers), so commands that need it (the clipboard, dialogs, panels) answer
// as in the program. Prints every event a command emits as {"event":…,"payload":…} and then its
// answer as {"ok":true,"result":…} or {"ok":false,"error":…}, one JSON object per line; log lines go
// to standard error. With "-" it reads lines "COMMAND [ARGS_JSON]" from standard input as they arrive
// and runs each in turn in the one process (blank lines and lines starting with "#" are skipped; a
// line that does not read is answered {"ok":false,"error":"bad line: …"}), and exits at the end of
// its input. A command that has not answered within the time limit (60 s unless --timeout says)
// is answered {"ok":false,"error":"no answer within N s"} and the driver goes on. Exit status 0
// when every command succeeded, 1 when one failed, 2 for a usage or start-up error (ARGS_JSON must
// be a JSON object). "action NAME" (also as a line of standard input) runs a user action as the tray,
// a shortcut or a link would and waits for it: its log lines print as {"log":…}, its notices,
// navigations and a quit as they happen, then {"ok":true,"result":null}; an unknown name is
// answered {"ok":false,"error":"unknown action NAME"}. At the end of its input it waits, up to
// KOVANE_DRIVER_EXPORT_WAIT seconds (600 by default), until every export a command started has sent
// its last event and been completed. At start-up it settles what an earlier run left as the program
// does (interrupted sessions, half-done deletions and exports) before it reads
// a command, and at its end it closes the library as the program does. With KOVANE_DRIVER_KILL_AT_FINISH=STEP a
// finishing recording kills the driver (SIGKILL) at that step of the finish ("finalizing", "destination journalled",
// "moved", "tracks kept", "stored", "journalled", "announced"), as a crash there would. With
// KOVANE_DRIVER_QUIT_ENDS=1 a quit ends the driver as it ends the program (the library closed, the
// process gone, whatever still runs with it), and SIGTERM or SIGINT run the Quit action as they do
// in the program.

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <iostream>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

#include <glib-unix.h>
#include <gtk/gtk.h>

#include <spdlog/sinks/base_sink.h>
#include <spdlog/sinks/stdout_sinks.h>
#include <spdlog/spdlog.h>
#include <nlohmann/json.hpp>

#include "core/native_event_loop.h"
#include "export/export_journal.h"
#include "export/job_table.h"
#include "kovane_native.h"
#include "lib/invoke_handler.h"
#include "lib/setup.h"
#include "lib/state.h"
#include "platform/actions.h"
#include "platform/host.h"
#include "platform/native/events.h"
#include "platform/native/invoker.h"
#include "platform/native/system.h"
#include "recorder/recorder.h"
#include "runtime/freed_memory.h"
#include "shell/app.h"
#include "shell/log_sinks.h"
#include "shell/main_thread.h"

namespace {

std::mutex g_out;

// Set by a quit that ends the driver (KOVANE_DRIVER_QUIT_ENDS).
bool g_quit_ends = false;
std::atomic<bool> g_quit{false};

void print_line(const nlohmann::json& line) {
  std::lock_guard lock(g_out);
  std::cout << line.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) << std::endl;
}

// A Host with no window: events go to standard output, window and tray requests do nothing.
class HeadlessHost : public kovane::Host {
 public:
  void emit(std::string_view event, nlohmann::json payload) override {
    print_line({{"event", event}, {"payload", std::move(payload)}});
  }
  void notify(std::string title, std::string body) override {
    print_line({{"notification", {{"title", title}, {"body", body}}}});
  }
  void update_tray(const kovane::recorder::RecorderSnapshot&) override {}
  void allow_media_path(const std::string&) override {}
  void apply_shortcuts(const kovane::settings::Settings&) override {}
  void navigate(std::optional<std::string> route) override {
    if (route) print_line({{"event", "app://navigate"}, {"payload", {{"route", *route}}}});
  }
  void show_main_window(bool) override {}
  void quit() override {
    print_line({{"quit", true}});
    if (!g_quit_ends) return;
    g_quit = true;
    g_main_context_wakeup(nullptr);
  }
};

// While an action runs, its log lines go to standard output too, as JSON lines in their turn.
class ActionLogSink : public spdlog::sinks::base_sink<std::mutex> {
 public:
  std::atomic<bool> printing{false};

 protected:
  void sink_it_(const spdlog::details::log_msg& msg) override {
    if (!printing) return;
    print_line({{"log",
                 {{"target", std::string_view(msg.logger_name.data(), msg.logger_name.size())},
                  {"level", std::string_view(spdlog::level::to_string_view(msg.level).data(),
                                             spdlog::level::to_string_view(msg.level).size())},
                  {"message", std::string_view(msg.payload.data(), msg.payload.size())}}}});
  }
  void flush_() override {}
};

std::shared_ptr<ActionLogSink> g_action_log = std::make_shared<ActionLogSink>();

class PrintingResolver : public kovane::shell::Resolver {
 public:
  void resolve(std::string json_text) override { answer.set_value({true, std::move(json_text)}); }
  void reject(std::string json_text) override { answer.set_value({false, std::move(json_text)}); }
  std::promise<std::pair<bool, std::string>> answer;
};

// Standard output carries only JSON lines, so the program's log lines go to standard error.
void log_to_stderr() {
  auto sink = std::make_shared<spdlog::sinks::stderr_sink_mt>();
  sink->set_formatter(std::make_unique<kovane::shell::LogLineFormatter>());
  auto logger = std::make_shared<spdlog::logger>("kovane_capture_lib", spdlog::sinks_init_list{sink, g_action_log});
  logger->set_level(spdlog::level::info);
  spdlog::set_default_logger(std::move(logger));
}

int usage() {
  std::cerr << "usage: host-driver --data DIR [--cache DIR] [--timeout SECONDS] COMMAND [ARGS_JSON]\n"
               "       host-driver --data DIR [--cache DIR] [--timeout SECONDS] action NAME\n"
               "       host-driver --data DIR [--cache DIR] [--timeout SECONDS] -   (lines COMMAND [ARGS_JSON] or "
               "action NAME on standard input)\n";
  return 2;
}

bool is_object_text(const std::string& args) {
  return nlohmann::json::parse(args, nullptr, false).is_object();
}

std::chrono::seconds g_time_limit{60};

// Invokes one command and waits for its answer, which is printed after the command's events. A
// command that gives none within the time limit is reported, and its late answer is dropped.
bool run_command(const std::string& command, const std::string& args) {
  auto resolver = std::make_shared<PrintingResolver>();
  auto answer = resolver->answer.get_future();
  if (!kovane::invoke_handler(kovane::shell::Invocation{command, args, "main", resolver})) {
    print_line({{"ok", false}, {"error", "Command " + command + " not found"}});
    return false;
  }
  if (answer.wait_for(g_time_limit) != std::future_status::ready) {
    print_line({{"ok", false}, {"error", "no answer within " + std::to_string(g_time_limit.count()) + " s"}});
    return false;
  }
  auto [ok, text] = answer.get();
  auto value = nlohmann::json::parse(text, nullptr, false);
  if (ok) {
    print_line({{"ok", true}, {"result", value}});
  } else {
    print_line({{"ok", false}, {"error", value}});
  }
  return ok;
}

// Runs the named action to its end, as run_action does for the tray, shortcuts and links.
bool run_action(const std::string& name) {
  std::optional<kovane::actions::Action> action;
  for (int i = 0; i <= static_cast<int>(kovane::actions::Action::ToggleCapturePanel); ++i) {
    const auto candidate = static_cast<kovane::actions::Action>(i);
    if (kovane::actions::action_name(candidate) == name) action = candidate;
  }
  if (!action) {
    print_line({{"ok", false}, {"error", "unknown action " + name}});
    return false;
  }
  g_action_log->printing = true;
  kovane::runtime::block_on(kovane::actions::run_action(kovane::core_state(), *action));
  g_action_log->printing = false;
  print_line({{"ok", true}, {"result", nullptr}});
  return true;
}

// Splits "COMMAND [ARGS_JSON]" at the first blank; the arguments default to {}.
std::optional<std::pair<std::string, std::string>> split_line(std::string_view line) {
  const auto first = line.find_first_not_of(" \t");
  if (first == std::string_view::npos) return std::nullopt;
  line.remove_prefix(first);
  const auto blank = line.find_first_of(" \t");
  std::string command(line.substr(0, blank));
  std::string args = "{}";
  if (blank != std::string_view::npos) {
    const auto rest = line.find_first_not_of(" \t", blank);
    if (rest != std::string_view::npos) args = std::string(line.substr(rest));
  }
  return std::make_pair(std::move(command), std::move(args));
}

// Runs the lines of `in` as they arrive, so a shell can pace them (a sleep between a start and a stop).
bool run_lines(std::istream& in) {
  bool all_ok = true;
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    auto parts = split_line(line);
    if (!parts || parts->first.front() == '#') continue;
    if (parts->first == "action") {
      all_ok = run_action(parts->second) && all_ok;
      continue;
    }
    if (!is_object_text(parts->second)) {
      print_line({{"ok", false}, {"error", "bad line: " + line}});
      all_ok = false;
      continue;
    }
    all_ok = run_command(parts->first, parts->second) && all_ok;
  }
  return all_ok;
}

// Until no export of this run is still running (its last event handled), or the time limit.
void wait_for_exports(const kovane::Core& core) {
  const char* limit = std::getenv("KOVANE_DRIVER_EXPORT_WAIT");
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(limit ? std::atoi(limit) : 600);
  while (std::chrono::steady_clock::now() < deadline) {
    bool running = false;
    {
      std::lock_guard lock(core.export_jobs->mutex);
      for (const auto& [id, entry] : core.export_jobs->jobs) {
        running = running || entry.job.state == kovane::exports::ExportJobState::Running;
      }
    }
    if (!running) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

}  // namespace

int main(int argc, char** argv) {
  std::string data_dir, cache_dir, command, args = "{}";
  int i = 1;
  for (; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--data" && i + 1 < argc) {
      data_dir = argv[++i];
    } else if (arg == "--cache" && i + 1 < argc) {
      cache_dir = argv[++i];
    } else if (arg == "--timeout" && i + 1 < argc) {
      const int seconds = std::atoi(argv[++i]);
      if (seconds <= 0) return usage();
      g_time_limit = std::chrono::seconds(seconds);
    } else {
      break;
    }
  }
  if (data_dir.empty() || i >= argc) return usage();
  command = argv[i++];
  const bool from_stdin = command == "-";
  const bool action = command == "action";
  if (i < argc && !from_stdin) args = argv[i++];
  if (action && args == "{}") return usage();
  if (i < argc || (!action && !is_object_text(args))) return usage();
  if (cache_dir.empty()) cache_dir = data_dir + "/cache";
  kovane::runtime::keep_allocator_thresholds_fixed();  // as the program starts
  log_to_stderr();

  // The main loop the program runs: GTK's when a display answers (as the shell does), else GLib's.
  kovane::shell::mark_main_thread();
  gtk_init_check(nullptr, nullptr);

  // Native events (capture metrics, interruptions, export endings) reach the core as in the program.
  auto receiver = kovane::native::install_event_channel();
  if (!receiver) {
    std::cerr << "start-up failed: " << receiver.error().display() << "\n";
    return 2;
  }
  kovane_native_set_event_handler(&kovane::native::on_event);

  auto native = std::make_shared<kovane::native::NativeLayer>();
  auto core = kovane::build_core(data_dir, cache_dir, native, std::make_shared<HeadlessHost>());
  if (!core) {
    std::cerr << "start-up failed: " << core.error().display() << "\n";
    return 2;
  }
  kovane::manage_core(*core);
  kovane::runtime::spawn(kovane::native_event_loop(std::move(*receiver), *core));
  if (auto swept = kovane::mark_interrupted_sessions(*core); !swept) {
    std::cerr << "start-up failed: " << swept.error().display() << "\n";
    return 2;
  }
  kovane::runtime::block_on(kovane::exports::settle_interrupted_exports(*core));
  if (const char* step = std::getenv("KOVANE_DRIVER_KILL_AT_FINISH"); step && *step) {
    (*core)->recorder->finish_checkpoint = [kill_at = std::string(step)](std::string_view reached) {
      if (reached == kill_at) ::kill(::getpid(), SIGKILL);
    };
  }
  // What this machine can record, read once as the program does at start-up.
  if (auto info = kovane::native::get_system_info(*native); info) (*core)->system->set(std::move(*info));

  if (const char* ends = std::getenv("KOVANE_DRIVER_QUIT_ENDS"); ends && std::string_view(ends) == "1") {
    g_quit_ends = true;
    for (int number : {SIGTERM, SIGINT}) {
      g_unix_signal_add(
          number,
          +[](gpointer) -> gboolean {
            kovane::actions::spawn_action(kovane::core_state(), kovane::actions::Action::Quit);
            return G_SOURCE_CONTINUE;
          },
          nullptr);
    }
  }

  // Commands are read and waited for on another thread while this one turns the main loop. The
  // end is a flag and a wake-up rather than a quit posted to the loop: a loop that is not running
  // yet would run that quit at once, on the posting thread, and then never end.
  std::atomic<bool> done{false};
  bool ok = false;
  std::thread commands([&] {
    ok = from_stdin ? run_lines(std::cin) : action ? run_action(args) : run_command(command, args);
    if (from_stdin) wait_for_exports(**core);
    done = true;
    g_main_context_wakeup(nullptr);
  });
  while (!done && !g_quit) g_main_context_iteration(nullptr, TRUE);
  if (g_quit) {
    kovane::end_core(**core);
    std::fflush(stdout);
    std::_Exit(0);
  }
  commands.join();
  kovane::end_core(**core);
  std::fflush(stdout);
  std::_Exit(ok ? 0 : 1);  // background tasks of the core may still hold the runtime
}
