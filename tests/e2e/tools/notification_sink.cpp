// Stands in for the desktop's notification service on the session bus named by
// DBUS_SESSION_BUS_ADDRESS and prints each notification it receives as one JSON line:
//   notification-sink   ->   {"app_name":…,"app_icon":…,"summary":…,"body":…,"desktop_entry":…}
// It prints "ready" once it owns the service's name and runs until it is stopped.

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>

#include <nlohmann/json.hpp>

#include "shell/support/notification_server.h"

int main() {
  const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  if (!address) {
    std::fprintf(stderr, "notification-sink: DBUS_SESSION_BUS_ADDRESS is not set\n");
    return 2;
  }
  // Every thread leaves the stop signals to the wait at the end.
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, SIGTERM);
  sigaddset(&stop, SIGINT);
  pthread_sigmask(SIG_BLOCK, &stop, nullptr);
  std::mutex out;
  kovane::shell::testing::NotificationServer server(address,
                                                    [&](const kovane::shell::testing::ReceivedNotification& n) {
                                                      const nlohmann::json line = {{"app_name", n.app_name},
                                                                                   {"app_icon", n.app_icon},
                                                                                   {"summary", n.summary},
                                                                                   {"body", n.body},
                                                                                   {"desktop_entry", n.desktop_entry}};
                                                      std::lock_guard lock(out);
                                                      std::printf("%s\n", line.dump().c_str());
                                                      std::fflush(stdout);
                                                    });
  if (!server.started()) {
    std::fprintf(stderr, "notification-sink: the service's name could not be owned\n");
    return 1;
  }
  std::printf("ready\n");
  std::fflush(stdout);
  int received = 0;
  sigwait(&stop, &received);
  return 0;
}
