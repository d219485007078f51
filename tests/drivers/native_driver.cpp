// Feeds the native layer one request per line of standard input and prints, one JSON text per
// line on standard output, each reply and every event the layer raises. Log lines go to stderr.
//
//   echo '{"method":"get_system_info"}' | native-driver
//
// A line that starts with '&' runs on a thread of its own, so a request that waits for the user
// (an area selection, a countdown) does not hold up the lines after it; the driver ends once every
// such request has been answered. With -t every line is stamped with milliseconds since the driver
// started: a reply with the times its request began and was answered ("120 2345 {...}"), an event
// with the time it was raised ("1500 {...}").
//
// As in the program, the main thread turns the main loop while the requests are made from other
// threads, so methods that need the main thread post their work to it and wait.
//
// An export started by a line (export_video or export_sequence answered with success) reports its
// outcome later as events: at the end of its input the driver waits for the last event of each
// such export, up to KOVANE_DRIVER_EXPORT_WAIT seconds (600 by default).
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <spdlog/sinks/stdout_sinks.h>
#include <spdlog/spdlog.h>
#include <nlohmann/json.hpp>

#include "bridge/MainThread.h"
#include "kovane_native.h"

namespace {

using Clock = std::chrono::steady_clock;

std::mutex output;
bool stamped = false;
const Clock::time_point started = Clock::now();

long long millisecondsSinceStart() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - started).count();
}

void printLine(const std::string& prefix, const char* text) {
  std::lock_guard guard(output);
  std::fputs(prefix.c_str(), stdout);
  std::fputs(text, stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

// The exports started and not yet ended, and the ones that ended before their start was answered.
std::mutex exportsLock;
std::condition_variable exportsChanged;
std::set<std::string> runningExports;
std::set<std::string> endedExports;

void noteEvent(const char* eventJson) {
  const auto event = nlohmann::json::parse(eventJson, nullptr, false);
  if (!event.is_object()) return;
  const std::string name = event.value("event", "");
  if (name != "export_finished" && name != "export_failed") return;
  const auto data = event.value("data", nlohmann::json::object());
  const std::string id = data.is_object() ? data.value("job_id", "") : "";
  std::lock_guard guard(exportsLock);
  if (runningExports.erase(id) == 0) endedExports.insert(id);
  exportsChanged.notify_all();
}

void noteStarted(const std::string& request, const char* reply) {
  const auto call = nlohmann::json::parse(request, nullptr, false);
  const auto answer = nlohmann::json::parse(reply, nullptr, false);
  if (!call.is_object() || !answer.is_object() || !answer.value("ok", false)) return;
  const std::string method = call.value("method", "");
  if (method != "export_video" && method != "export_sequence") return;
  const auto params = call.value("params", nlohmann::json::object());
  const std::string id = params.is_object() ? params.value("job_id", "") : "";
  std::lock_guard guard(exportsLock);
  if (endedExports.erase(id) == 0) runningExports.insert(id);
}

void waitForExports() {
  const char* limit = std::getenv("KOVANE_DRIVER_EXPORT_WAIT");
  const int seconds = limit != nullptr ? std::atoi(limit) : 600;
  std::unique_lock guard(exportsLock);
  exportsChanged.wait_for(guard, std::chrono::seconds(seconds), [] { return runningExports.empty(); });
}

void printEvent(const char* eventJson) {
  printLine(stamped ? std::to_string(millisecondsSinceStart()) + " " : std::string(), eventJson);
  noteEvent(eventJson);
}

void answer(const std::string& request) {
  const long long begun = millisecondsSinceStart();
  char* reply = kovane_native_invoke(request.c_str());
  std::string prefix;
  if (stamped) prefix = std::to_string(begun) + " " + std::to_string(millisecondsSinceStart()) + " ";
  const char* text = reply != nullptr ? reply : R"({"ok":false,"error":{"code":"Internal","message":"no reply"}})";
  printLine(prefix, text);
  noteStarted(request, text);
  kovane_native_free_string(reply);
}

}  // namespace

int main(int argc, char** argv) {
  namespace MainThread = kovane::native::MainThread;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "-t") == 0) stamped = true;
  }
  spdlog::set_default_logger(spdlog::stderr_logger_mt("native-driver"));
  kovane_native_set_event_handler(printEvent);

  std::atomic<bool> inputDone{false};
  std::thread requests([&] {
    std::vector<std::thread> detached;
    std::string line;
    while (std::getline(std::cin, line)) {
      if (line.empty()) continue;
      if (line.front() == '&') {
        detached.emplace_back(answer, line.substr(1));
      } else {
        answer(line);
      }
    }
    for (auto& thread : detached) thread.join();
    waitForExports();
    inputDone = true;
    MainThread::wake();
  });
  while (!inputDone) MainThread::runOnce();
  requests.join();

  kovane_native_set_event_handler(nullptr);
  return 0;
}
