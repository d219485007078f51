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
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <spdlog/sinks/stdout_sinks.h>
#include <spdlog/spdlog.h>

#include "MainThread.h"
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

void printEvent(const char* eventJson) {
  printLine(stamped ? std::to_string(millisecondsSinceStart()) + " " : std::string(), eventJson);
}

void answer(const std::string& request) {
  const long long begun = millisecondsSinceStart();
  char* reply = kovane_native_invoke(request.c_str());
  std::string prefix;
  if (stamped) prefix = std::to_string(begun) + " " + std::to_string(millisecondsSinceStart()) + " ";
  printLine(prefix, reply != nullptr ? reply : R"({"ok":false,"error":{"code":"Internal","message":"no reply"}})");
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
    inputDone = true;
    MainThread::wake();
  });
  while (!inputDone) MainThread::runOnce();
  requests.join();

  kovane_native_set_event_handler(nullptr);
  return 0;
}
