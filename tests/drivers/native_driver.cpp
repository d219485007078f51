// Feeds the native layer one request per line of standard input and prints, one JSON text per
// line on standard output, each reply and every event the layer raises. Log lines go to stderr.
//
//   echo '{"method":"get_system_info"}' | native-driver
#include <cstdio>
#include <iostream>
#include <mutex>
#include <string>

#include <spdlog/sinks/stdout_sinks.h>
#include <spdlog/spdlog.h>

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
  spdlog::set_default_logger(spdlog::stderr_logger_mt("native-driver"));
  kovane_native_set_event_handler(printEvent);
  std::string line;
  while (std::getline(std::cin, line)) {
    if (line.empty()) continue;
    char* reply = kovane_native_invoke(line.c_str());
    printLine(reply != nullptr ? reply : R"({"ok":false,"error":{"code":"Internal","message":"no reply"}})");
    kovane_native_free_string(reply);
  }
  kovane_native_set_event_handler(nullptr);
  return 0;
}
