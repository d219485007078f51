// The tray menu and the global key grabs against the X server of the tests.

#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "shell/global_shortcuts.h"
#include "shell/tray.h"

namespace kovane::shell {
namespace {

class DesktopTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!std::getenv("DISPLAY") || !gtk_init_check(nullptr, nullptr)) GTEST_SKIP() << "needs an X display";
  }
};

struct ItemView {
  std::string label;
  bool sensitive = false;
  bool check = false;
  bool active = false;
  guint key = 0;
  GdkModifierType modifiers{};
};

std::vector<ItemView> items_of(GtkWidget* menu) {
  std::vector<ItemView> items;
  GList* children = gtk_container_get_children(GTK_CONTAINER(menu));
  for (GList* it = children; it; it = it->next) {
    auto* widget = GTK_WIDGET(it->data);
    ItemView view;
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

GtkMenuItem* item_at(GtkWidget* menu, int index) {
  GList* children = gtk_container_get_children(GTK_CONTAINER(menu));
  auto* item = GTK_MENU_ITEM(g_list_nth_data(children, static_cast<guint>(index)));
  g_list_free(children);
  return item;
}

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
  auto replaced = (*tray)->set_menu({{TrayMenuItem::Kind::Item, "stop", "Stop", true, false, "Hyper+S"}});
  ASSERT_FALSE(replaced);
  EXPECT_NE(replaced.error().find("stop"), std::string::npos) << replaced.error();
  EXPECT_EQ((*tray)->menu(), before);
  EXPECT_TRUE((*tray)->set_item_text("pause", "Pause"));

  ASSERT_TRUE((*tray)->set_menu({{TrayMenuItem::Kind::Item, "open", "Open kovane capture", true, false, ""}}));
  EXPECT_EQ(items_of((*tray)->menu()).size(), 1u);
  EXPECT_FALSE((*tray)->set_item_text("pause", "Pause"));
}

TEST_F(DesktopTest, GlobalShortcutsGrabEachCombinationOnce) {
  GlobalShortcuts shortcuts([](const std::string&) {});
  struct Case {
    const char* accelerator;
    bool registered;
  };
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
  shortcuts.unregister_all();
  EXPECT_TRUE(shortcuts.register_accelerator("CmdOrCtrl+Shift+Alt+F7"));
}

}  // namespace
}  // namespace kovane::shell
