// Feeds the native layer one request per line of standard input and prints, one JSON text per
// line on standard output, each reply and every event the layer raises. Log lines go to stderr.
//
//   echo '{"method":"get_system_info"}' | native-driver
//
// As in the program, the main thread turns the main loop while the requests are made from another
// thread, so methods that need the main thread post their work to it and wait.
#include <atomic>
#include <cstdio>
#include <iostream>
#include <mutex>
#include <string>
#include <thread>

#include <spdlog/sinks/stdout_sinks.h>
#include <spdlog/spdlog.h>

#include "MainThread.h"
#include "kovane_native.h"

namespace {

std::mutex output;

void printLine(const char* text) {
  std::lock_guard guard(output);
  std::fputs(text, stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

void printEvent(const char* eventJson) {
  printLine(eventJson);
}

}  // namespace

int main() {
  namespace MainThread = kovane::native::MainThread;
  spdlog::set_default_logger(spdlog::stderr_logger_mt("native-driver"));
  kovane_native_set_event_handler(printEvent);

  std::atomic<bool> inputDone{false};
  std::thread requests([&] {
    std::string line;
    while (std::getline(std::cin, line)) {
      if (line.empty()) continue;
      char* reply = kovane_native_invoke(line.c_str());
      printLine(reply != nullptr ? reply : R"({"ok":false,"error":{"code":"Internal","message":"no reply"}})");
      kovane_native_free_string(reply);
    }
    inputDone = true;
    MainThread::wake();
  });
  while (!inputDone) MainThread::runOnce();
  requests.join();

  kovane_native_set_event_handler(nullptr);
  return 0;
}
