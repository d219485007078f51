// Notifications reach the desktop's notification service on a private session bus, named after
// the program's desktop entry; a desktop without that service is said once in the log.

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "host/platform/log_capture.h"
#include "shell/notifications.h"
#include "support/notification_server.h"
#include "support/pace.h"

namespace kovane::shell {
namespace {

const NotifierIdentity kIdentity{"kovane capture", "com.kovane.capture", "com.kovane.capture"};

TEST(Notifications, ReachTheServiceWithTheProgramsNameEntryAndIcon) {
  testing::PrivateSessionBus bus;
  if (!bus.running()) GTEST_SKIP() << "needs dbus-daemon";
  testing::NotificationServer server(bus.address());
  ASSERT_TRUE(server.started());

  Notifier notifier(kIdentity);
  notifier.notify("Recording completed.", "Demo is in your library.");
  notifier.notify("Microphone", "Off for your next recording.");
  ASSERT_TRUE(server.wait_for(2));
  const auto received = server.received();
  struct Expected {
    const char* summary;
    const char* body;
  };
  const Expected expected[] = {{"Recording completed.", "Demo is in your library."},
                               {"Microphone", "Off for your next recording."}};
  for (std::size_t i = 0; i < 2; ++i) {
    SCOPED_TRACE(expected[i].summary);
    EXPECT_EQ(received[i].summary, expected[i].summary);
    EXPECT_EQ(received[i].body, expected[i].body);
    EXPECT_EQ(received[i].app_name, "kovane capture");
    EXPECT_EQ(received[i].app_icon, "com.kovane.capture");
    EXPECT_EQ(received[i].desktop_entry, "com.kovane.capture");
  }
}

TEST(Notifications, ADesktopWithoutTheServiceIsLoggedOnceAndNeverAsAnError) {
  // A bus on which nothing owns the notification service, nor can be started to own it.
  testing::PrivateSessionBus bus;
  if (!bus.running()) GTEST_SKIP() << "needs dbus-daemon";
  platform_testing::LogCapture log;
  {
    Notifier notifier(kIdentity);
    for (int i = 0; i < 3; ++i) notifier.notify("Screenshot saved", "Shot");
    // The worker shows what is queued before it stops.
    kovane::testing::wait_until([&] { return !log.matching("notifications are not shown").empty(); },
                                std::chrono::seconds(20), std::chrono::milliseconds(20));
  }
  const auto said = log.matching("notifications are not shown");
  ASSERT_EQ(said.size(), 1u);
  EXPECT_NE(said[0].find("[INFO]"), std::string::npos) << said[0];
  EXPECT_TRUE(log.matching("[ERROR]").empty());
}

}  // namespace
}  // namespace kovane::shell
