// The tray menu and the global key grabs against the X server of the tests.

#include <chrono>
#include <cstdlib>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "shell/global_shortcuts.h"
#include "shell/tray.h"

// Last: Xlib's macros (None, Bool) break the test framework's headers.
#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace kovane::shell {
namespace {

// Skips a test when DISPLAY is unset or GTK cannot open the display; DISPLAY is checked first, so
// GTK is not tried without it. A skip in SetUp keeps the test body from running.
class DesktopTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!std::getenv("DISPLAY") || !gtk_init_check(nullptr, nullptr)) GTEST_SKIP() << "needs an X display";
  }
};

// One menu row as plain values. A separator keeps the defaults apart from its label, and key 0
// means that no accelerator is shown.
struct ItemView {
  std::string label;
  bool sensitive = false;
  bool check = false;
  bool active = false;
  guint key = 0;
  GdkModifierType modifiers{};
};

// Reads the rows in menu order, separators included, so an index here is the same as in item_at.
// GTK hands over the list but not the widgets in it, which is why only the list is freed.
std::vector<ItemView> items_of(GtkWidget* menu) {
  std::vector<ItemView> items;
  GList* children = gtk_container_get_children(GTK_CONTAINER(menu));
  for (GList* it = children; it; it = it->next) {
    auto* widget = GTK_WIDGET(it->data);
    ItemView view;
    // Asked first because a separator is a GtkMenuItem too and would otherwise be read as an
    // ordinary row.
    if (GTK_IS_SEPARATOR_MENU_ITEM(widget)) {
      view.label = "---";
    } else {
      view.label = gtk_menu_item_get_label(GTK_MENU_ITEM(widget));
      view.sensitive = gtk_widget_get_sensitive(widget);
      view.check = GTK_IS_CHECK_MENU_ITEM(widget);
      view.active = view.check && gtk_check_menu_item_get_active(GTK_CHECK_MENU_ITEM(widget));
      if (auto* label = gtk_bin_get_child(GTK_BIN(widget)); label && GTK_IS_ACCEL_LABEL(label)) {
        gtk_accel_label_get_accel(GTK_ACCEL_LABEL(label), &view.key, &view.modifiers);
      }
    }
    items.push_back(view);
  }
  g_list_free(children);
  return items;
}

// Returns a pointer borrowed from the menu, valid while the menu keeps the item. Separators count,
// so in status_menu index 2 is `pause`.
GtkMenuItem* item_at(GtkWidget* menu, int index) {
  GList* children = gtk_container_get_children(GTK_CONTAINER(menu));
  auto* item = GTK_MENU_ITEM(g_list_nth_data(children, static_cast<guint>(index)));
  g_list_free(children);
  return item;
}

// Tests address these rows by position and id, so a change of order has to be followed there. The
// two flags after the label are sensitivity and the check mark.
std::vector<TrayMenuItem> status_menu() {
  using Kind = TrayMenuItem::Kind;
  return {
      {Kind::Item, "status", "● Recording 00:00:01", false, false, ""},
      {Kind::Separator, "", "", true, false, ""},
      {Kind::Item, "pause", "Pause", true, false, "CommandOrControl+Alt+3"},
      {Kind::Check, "toggle_camera", "Show Webcam", true, true, "CommandOrControl+Alt+6"},
      {Kind::Check, "toggle_microphone", "Microphone", true, false, ""},
      {Kind::Item, "settings", "Settings…", true, false, "CommandOrControl+Comma"},
  };
}

TEST_F(DesktopTest, TheTrayMenuShowsItsItemsAndReportsClicksById) {
  std::vector<std::string> clicks;
  auto tray = Tray::create("kovane-capture-test", "kovane capture", "media-record", status_menu(),
                           [&](const std::string& id) { clicks.push_back(id); });
  ASSERT_TRUE(tray) << tray.error();
  // Building the menu set a check mark; that is no click.
  EXPECT_TRUE(clicks.empty());

  const auto items = items_of((*tray)->menu());
  ASSERT_EQ(items.size(), 6u);
  EXPECT_EQ(items[0].label, "● Recording 00:00:01");
  EXPECT_FALSE(items[0].sensitive);
  EXPECT_EQ(items[1].label, "---");
  EXPECT_EQ(items[2].key, static_cast<guint>(GDK_KEY_3));
  EXPECT_EQ(items[2].modifiers, GDK_CONTROL_MASK | GDK_MOD1_MASK);
  EXPECT_TRUE(items[3].check && items[3].active);
  EXPECT_TRUE(items[4].check && !items[4].active);
  EXPECT_EQ(items[4].key, 0u);
  EXPECT_EQ(items[5].key, static_cast<guint>(GDK_KEY_comma));
  EXPECT_EQ(items[5].modifiers, GDK_CONTROL_MASK);

  // Activating a check item also flips its mark, yet one click must be reported for it, not two.
  gtk_menu_item_activate(item_at((*tray)->menu(), 2));
  gtk_menu_item_activate(item_at((*tray)->menu(), 3));
  EXPECT_EQ(clicks, (std::vector<std::string>{"pause", "toggle_camera"}));

  ASSERT_TRUE((*tray)->set_item_text("status", "● Recording 00:00:02"));
  EXPECT_EQ(items_of((*tray)->menu())[0].label, "● Recording 00:00:02");
  EXPECT_FALSE((*tray)->set_item_text("missing", "x"));
  (*tray)->set_title("● 00:00:02");
  (*tray)->set_title(std::nullopt);
  (*tray)->set_visible(false);
}

TEST_F(DesktopTest, AMenuWithAnUnreadableAcceleratorLeavesTheCurrentOneInPlace) {
  auto tray =
      Tray::create("kovane-capture-test", "kovane capture", "media-record", status_menu(), [](const std::string&) {});
  ASSERT_TRUE(tray) << tray.error();
  GtkWidget* before = (*tray)->menu();
  // Hyper+S cannot be read, so the whole menu is refused, and the error has to name the row by its
  // id, `stop`.
  auto replaced = (*tray)->set_menu({{TrayMenuItem::Kind::Item, "stop", "Stop", true, false, "Hyper+S"}});
  ASSERT_FALSE(replaced);
  EXPECT_NE(replaced.error().find("stop"), std::string::npos) << replaced.error();
  // The same widget is in place and the ids of its rows still answer, so a refusal changes
  // nothing.
  EXPECT_EQ((*tray)->menu(), before);
  EXPECT_TRUE((*tray)->set_item_text("pause", "Pause"));

  ASSERT_TRUE((*tray)->set_menu({{TrayMenuItem::Kind::Item, "open", "Open kovane capture", true, false, ""}}));
  EXPECT_EQ(items_of((*tray)->menu()).size(), 1u);
  // The ids belong to the menu in place: `pause` went with the old one.
  EXPECT_FALSE((*tray)->set_item_text("pause", "Pause"));
}

TEST_F(DesktopTest, GlobalShortcutsGrabEachCombinationOnce) {
  GlobalShortcuts shortcuts([](const std::string&) {});
  struct Case {
    const char* accelerator;
    bool registered;
  };
  // The rows run against one object, so their order matters: the second fails because the first
  // still holds the combination.
  const Case cases[] = {
      {"CommandOrControl+Alt+Shift+F7", true},
      {"CmdOrCtrl+Shift+Alt+F7", false},  // the same combination spelled
                                          // differently
      {"CommandOrControl+Alt+Shift+F8", true},
      {"CommandOrControl+Alt+Hyper", false},
      {"", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.accelerator);
    EXPECT_EQ(static_cast<bool>(shortcuts.register_accelerator(c.accelerator)), c.registered);
  }
  // After the release, the spelling refused above succeeds, which shows that it was refused as a
  // duplicate and not as unreadable.
  shortcuts.unregister_all();
  EXPECT_TRUE(shortcuts.register_accelerator("CmdOrCtrl+Shift+Alt+F7"));
}

// The keys are typed on a connection of the test's own while the loop stands still, as when a
// busy program reads them late: by then every key is up again.
TEST_F(DesktopTest, AHeldCombinationCountsOnceEvenWhenItsEventsAreReadLate) {
  struct Case {
    const char* name;
    std::string_view keys;  // P presses the 8, H holds it until the server repeats it, R releases it
    int presses;
  };
  const Case cases[] = {
      {"one press", "PR", 1},
      {"a held key repeating", "PHR", 1},
      {"two presses", "PRPR", 2},
      {"a held key, then another press", "PHRPR", 2},
  };
  Display* keyboard = XOpenDisplay(nullptr);
  ASSERT_NE(keyboard, nullptr);
  int event_base = 0, error_base = 0, major = 0, minor = 0;
  if (!XTestQueryExtension(keyboard, &event_base, &error_base, &major, &minor)) {
    // GTEST_SKIP returns at once, so the connection is closed before it.
    XCloseDisplay(keyboard);
    GTEST_SKIP() << "the X server has no XTest";
  }
  unsigned int delay = 0, interval = 0;
  // Both values are in milliseconds: a delay of 500 and an interval of 30 would give a hold of
  // 590.
  ASSERT_TRUE(XkbGetAutoRepeatRate(keyboard, XkbUseCoreKbd, &delay, &interval));
  // Long enough for the server's first repeats, by its own timing.
  const auto hold = std::chrono::milliseconds(delay + 3 * interval);
  const KeyCode eight = XKeysymToKeycode(keyboard, XK_8);
  // Each event a few milliseconds after the one before, so that no two share a server time.
  const auto type = [&](KeySym key, bool down) {
    // The last argument has the server wait 3 ms before the event. XSync then blocks until the
    // request is handled, and False leaves queued events alone.
    XTestFakeKeyEvent(keyboard, XKeysymToKeycode(keyboard, key), down, 3);
    XSync(keyboard, False);
  };

  // Every press of the 8 the program's connection receives, repeats included.
  struct Seen {
    KeyCode key;
    int presses = 0;
  } seen{eight};
  // GDK takes a plain function pointer, so the lambda captures nothing and gets `seen` through the
  // data pointer. Returning GDK_FILTER_CONTINUE passes the event on, so counting does not take it
  // away from the shortcuts.
  const GdkFilterFunc count = [](GdkXEvent* xevent, GdkEvent*, gpointer data) {
    const auto* event = static_cast<const XEvent*>(xevent);
    auto* seen = static_cast<Seen*>(data);
    if (event->type == KeyPress && event->xkey.keycode == seen->key) ++seen->presses;
    return GDK_FILTER_CONTINUE;
  };
  gdk_window_add_filter(gdk_get_default_root_window(), count, &seen);

  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The filter stays installed across the cases, so its count starts again here.
    seen.presses = 0;
    int presses = 0;
    bool sentinel = false;
    GlobalShortcuts shortcuts([&](const std::string& accelerator) {
      if (accelerator == "CommandOrControl+Alt+8") ++presses;
      if (accelerator == "CommandOrControl+Alt+9") sentinel = true;
    });
    ASSERT_TRUE(shortcuts.register_accelerator("CommandOrControl+Alt+8"));
    // The 9 marks the end of the typed keys; its callback ends the wait below.
    ASSERT_TRUE(shortcuts.register_accelerator("CommandOrControl+Alt+9"));

    type(XK_Control_L, true);
    type(XK_Alt_L, true);
    for (char key : c.keys) {
      if (key == 'H') {
        std::this_thread::sleep_for(hold);
      } else {
        type(XK_8, key == 'P');
      }
    }
    // The server keeps the order of one client's events: once the 9 is read, so is every event
    // of the 8 before it.
    type(XK_9, true);
    type(XK_9, false);
    // The modifiers go up after the 9, or it would not match its combination, and they are up
    // again before the next case.
    type(XK_Alt_L, false);
    type(XK_Control_L, false);
    while (!sentinel) g_main_context_iteration(nullptr, TRUE);
    EXPECT_EQ(presses, c.presses);
    // Proves that a held key did repeat: for PHR one press is expected, so at least two must have
    // been received. Without this the case could pass with no repeat at all.
    if (c.keys.find('H') != std::string_view::npos) EXPECT_GT(seen.presses, c.presses) << "the server did not repeat";
  }
  gdk_window_remove_filter(gdk_get_default_root_window(), count, &seen);
  XCloseDisplay(keyboard);
}

}  // namespace
}  // namespace kovane::shell
