#pragma once

// System notifications through the desktop's notification service (libnotify), named after the
// program's desktop entry so the desktop shows its name and icon. Showing one is a blocking D-Bus
// call, so it runs on a worker thread of its own; the caller never waits. A desktop without a
// notification service is said once in the log; nothing is reported to the caller.
//
// Threads: `notify` may be called from any thread; the worker owns libnotify.

#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <utility>

namespace kovane::shell {

struct NotifierIdentity {
  std::string app_name;       // "kovane capture"
  std::string desktop_entry;  // the desktop entry's id without ".desktop"
  std::string icon_name;      // an icon of the desktop's icon theme
};

class Notifier {
 public:
  explicit Notifier(NotifierIdentity identity);
  ~Notifier();
  Notifier(const Notifier&) = delete;
  Notifier& operator=(const Notifier&) = delete;

  void notify(std::string title, std::string body);

 private:
  void run();
  void show(const std::string& title, const std::string& body);

  NotifierIdentity identity_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::pair<std::string, std::string>> queue_;
  bool stopping_ = false;
  // Worker only.
  bool initialised_ = false;
  bool unavailable_logged_ = false;
  std::thread worker_;
};

}  // namespace kovane::shell
