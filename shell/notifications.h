#pragma once

// System notifications through libnotify. Showing one is a blocking D-Bus call, so it runs on a
// worker thread of its own; the caller never waits and failures are only logged.
//
// Threads: `notify` may be called from any thread; the worker owns libnotify.

#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <utility>

namespace kovane::shell {

class Notifier {
 public:
  explicit Notifier(std::string app_name);
  ~Notifier();
  Notifier(const Notifier&) = delete;
  Notifier& operator=(const Notifier&) = delete;

  void notify(std::string title, std::string body);

 private:
  void run();

  std::string app_name_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::pair<std::string, std::string>> queue_;
  bool stopping_ = false;
  std::thread worker_;
};

}  // namespace kovane::shell
