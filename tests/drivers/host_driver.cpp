// Starts the host core without a window on a given data folder and invokes one command by name:
//   host-driver --data DIR [--cache DIR] COMMAND [ARGS_JSON]
// Prints every event the command emits as {"event":…,"payload":…} and then the answer as
// {"ok":true,"result":…} or {"ok":false,"error":…}, one JSON object per line; log lines go to
// standard error. Exit status 0 when the command succeeded, 1 when it failed, 2 for a usage or
// start-up error (ARGS_JSON must be a JSON object).

#include <cstdio>
#include <future>
#include <iostream>
#include <mutex>
#include <string>

#include <spdlog/sinks/stdout_sinks.h>
#include <spdlog/spdlog.h>
#include <nlohmann/json.hpp>

#include "kovane_native.h"
#include "lib/invoke_handler.h"
#include "lib/setup.h"
#include "lib/state.h"
#include "platform/host.h"
#include "platform/native/invoker.h"
#include "shell/app.h"
#include "shell/log_sinks.h"

namespace {

std::mutex g_out;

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
  void quit() override {}
};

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
  auto logger = std::make_shared<spdlog::logger>("kovane_capture_lib", std::move(sink));
  logger->set_level(spdlog::level::info);
  spdlog::set_default_logger(std::move(logger));
}

int usage() {
  std::cerr << "usage: host-driver --data DIR [--cache DIR] COMMAND [ARGS_JSON]\n";
  return 2;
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
    } else {
      break;
    }
  }
  if (data_dir.empty() || i >= argc) return usage();
  command = argv[i++];
  if (i < argc) args = argv[i++];
  if (i < argc || !nlohmann::json::parse(args, nullptr, false).is_object()) return usage();
  if (cache_dir.empty()) cache_dir = data_dir + "/cache";
  log_to_stderr();

  auto core = kovane::build_core(data_dir, cache_dir, std::make_shared<kovane::native::NativeLayer>(),
                                 std::make_shared<HeadlessHost>());
  if (!core) {
    std::cerr << "start-up failed: " << core.error().display() << "\n";
    return 2;
  }
  kovane::manage_core(*core);
  if (auto swept = kovane::mark_interrupted_sessions(*core); !swept) {
    std::cerr << "start-up failed: " << swept.error().display() << "\n";
    return 2;
  }

  auto resolver = std::make_shared<PrintingResolver>();
  auto answer = resolver->answer.get_future();
  if (!kovane::invoke_handler(kovane::shell::Invocation{command, args, "main", resolver})) {
    print_line({{"ok", false}, {"error", "Command " + command + " not found"}});
    return 1;
  }
  auto [ok, text] = answer.get();
  auto value = nlohmann::json::parse(text, nullptr, false);
  if (ok) {
    print_line({{"ok", true}, {"result", value}});
  } else {
    print_line({{"ok", false}, {"error", value}});
  }
  std::fflush(stdout);
  std::_Exit(ok ? 0 : 1);  // background tasks of the core may still hold the runtime
}
