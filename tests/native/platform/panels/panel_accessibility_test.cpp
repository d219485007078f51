// What assistive technology finds on the painted panels: each control a child of its window's
// accessible with a role and a name, its state, its value, and a "click" that acts as the
// pointer's would; a name or a value that changes is announced.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <chrono>
#include <functional>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "native/invoke_support.h"
#include "panels/OverlayPanels.h"
#include "support/pace.h"

namespace kovane::native {
namespace {

using nlohmann::json;

// Guards events, which the event handler fills on whatever thread it is called while the test
// reads it on its own.
std::mutex eventsLock;
// Shared by the whole file and not emptied between tests, so a test that counts events clears it
// right before the action it watches.
std::vector<json> events;

// The text is parsed within the call, so nothing keeps a pointer to it afterwards.
void recordEvent(const char* text) {
  std::lock_guard guard(eventsLock);
  events.push_back(json::parse(text));
}

// Turns the main loop until `done` holds, for at most ten seconds on an idle machine.
bool turnUntil(const std::function<bool()>& done) {
  // The tests run the main loop by hand, so the panels move on just while this is turning it. The
  // iteration is told not to block: with nothing pending it returns at once, and the condition and
  // the time limit are still looked at.
  return kovane::testing::wait_until(
      [&] {
        g_main_context_iteration(nullptr, FALSE);
        return done();
      },
      std::chrono::seconds(10), std::chrono::milliseconds(2));
}

// Finds a toplevel by its exact title, and only while it is mapped, so a window that exists but is
// hidden gives null. That lets the same function wait for a panel to appear and for it to go.
GtkWidget* shownWindow(const std::string& title) {
  GtkWidget* found = nullptr;
  GList* all = gtk_window_list_toplevels();
  for (GList* l = all; l != nullptr; l = l->next) {
    auto* window = GTK_WINDOW(l->data);
    const char* name = gtk_window_get_title(window);
    if (name != nullptr && title == name && gtk_widget_get_mapped(GTK_WIDGET(window))) found = GTK_WIDGET(window);
  }
  // Frees the list alone: its windows carry no reference of their own, and the pointer returned is
  // borrowed as well.
  g_list_free(all);
  return found;
}

// A snapshot: name, role and states are those of the moment it was read. A later change has to be
// asked of the object, which is borrowed from the window and not owned here.
struct Control {
  std::string name;
  AtkRole role;
  bool enabled;
  bool checked;
  AtkObject* object;
};

// Lists the direct children in the order the window gives them and does not go deeper. The tables
// in the tests rely on that order, and the toolbar test has to walk into its group by itself.
std::vector<Control> controlsOf(GtkWidget* window) {
  std::vector<Control> out;
  AtkObject* accessible = gtk_widget_get_accessible(window);
  for (gint i = 0; i < atk_object_get_n_accessible_children(accessible); ++i) {
    // ATK hands out a new reference to both the child and its state set, so both are released at
    // the end of the turn.
    AtkObject* child = atk_object_ref_accessible_child(accessible, i);
    AtkStateSet* states = atk_object_ref_state_set(child);
    const char* name = atk_object_get_name(child);
    out.push_back({name != nullptr ? name : "", atk_object_get_role(child),
                   atk_state_set_contains_state(states, ATK_STATE_ENABLED) != FALSE,
                   atk_state_set_contains_state(states, ATK_STATE_CHECKED) != FALSE, child});
    g_object_unref(states);
    g_object_unref(child);  // the window keeps it
  }
  return out;
}

// The pointer leads into the vector passed in, so that vector must be kept and left unchanged
// while the result is used. Null when no control has the name.
const Control* named(const std::vector<Control>& controls, const std::string& name) {
  for (const auto& c : controls) {
    if (c.name == name) return &c;
  }
  return nullptr;
}

class PanelAccessibility : public ::testing::Test {
 protected:
  void SetUp() override {
    // Unlike gtk_init, this returns FALSE without a display instead of ending the process. A skip
    // in SetUp keeps the test's body from running.
    if (!gtk_init_check(nullptr, nullptr)) GTEST_SKIP() << "needs an X display";
    kovane_native_set_event_handler(recordEvent);
  }
  void TearDown() override { kovane_native_set_event_handler(nullptr); }
};

TEST_F(PanelAccessibility, TheDocksButtonsAreNamedAndClickLikeThePointer) {
  // The state is set before the dock is shown, so the timer button is already checked when the
  // controls are read.
  testing::invoke("update_capture_panel", {{"state", "idle"}, {"screenshot_timer_seconds", 5}});
  testing::invoke("show_capture_panel", json::object());
  GtkWidget* dock = nullptr;
  // The assignment inside the condition leaves the window in dock once the wait succeeds.
  ASSERT_TRUE(turnUntil([&] { return (dock = shownWindow("kovane capture capture dock")) != nullptr; }));
  const auto controls = controlsOf(dock);

  struct Want {
    const char* name;
    AtkRole role;
  };
  const Want wanted[] = {
      {"Screenshot an area", ATK_ROLE_PUSH_BUTTON},
      {"Screenshot full screen", ATK_ROLE_PUSH_BUTTON},
      {"Scrolling screenshot", ATK_ROLE_PUSH_BUTTON},
      {"Screenshot timer", ATK_ROLE_TOGGLE_BUTTON},
      {"Record an area", ATK_ROLE_PUSH_BUTTON},
      {"Record full screen", ATK_ROLE_PUSH_BUTTON},
      {"Microphone", ATK_ROLE_TOGGLE_BUTTON},
      {"System audio", ATK_ROLE_TOGGLE_BUTTON},
      {"Webcam", ATK_ROLE_TOGGLE_BUTTON},
      {"More capture options", ATK_ROLE_PUSH_BUTTON},
      {"Collapse the dock", ATK_ROLE_PUSH_BUTTON},
  };
  // Fatal, because the loop uses one index for both lists. It compares by position, so the order
  // of the buttons is checked along with their names.
  ASSERT_EQ(controls.size(), std::size(wanted));
  for (std::size_t i = 0; i < controls.size(); ++i) {
    SCOPED_TRACE(wanted[i].name);
    EXPECT_EQ(controls[i].name, wanted[i].name);
    EXPECT_EQ(controls[i].role, wanted[i].role);
    EXPECT_TRUE(controls[i].enabled);
    // The sizes start at zero, so a control that reports no extents fails the checks.
    gint x = -1, y = -1, width = 0, height = 0;
    atk_component_get_extents(ATK_COMPONENT(controls[i].object), &x, &y, &width, &height, ATK_XY_WINDOW);
    EXPECT_GT(width, 0);
    EXPECT_GT(height, 0);
  }

  // The timer is on: five seconds.
  EXPECT_TRUE(named(controls, "Screenshot timer")->checked);

  const auto* record = named(controls, "Record an area");
  ASSERT_NE(record, nullptr);
  {
    // Showing the dock may already have sent events; without them the count below belongs to the
    // click. The block gives the lock back before the click, since recordEvent takes the same
    // mutex and would otherwise wait for ever.
    std::lock_guard guard(eventsLock);
    events.clear();
  }
  EXPECT_TRUE(atk_action_do_action(ATK_ACTION(record->object), 0));
  EXPECT_TRUE(turnUntil([] {
    std::lock_guard guard(eventsLock);
    return !events.empty();
  }));
  std::lock_guard guard(eventsLock);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0], (json{{"event", "panel_action"}, {"data", {{"action", "record_area"}}}}));
  testing::invoke("hide_capture_panel", json::object());
}

TEST_F(PanelAccessibility, TheAreaSelectionsControlsSayWhatTheyDoAndWhetherTheyCanBeUsed) {
  // The answer comes when the selection ends, so the call waits on a thread of its own while this
  // one turns the main loop and works the panel.
  auto answer = std::async(std::launch::async, [] {
    return json::parse(testing::invoke("select_area", {{"purpose", "screenshot"}, {"live", true}}));
  });
  GtkWidget* panel = nullptr;
  ASSERT_TRUE(turnUntil([&] { return (panel = shownWindow("Area selection controls")) != nullptr; }));
  const auto controls = controlsOf(panel);

  // Beyond name and role this table gives the two states: of the five ratios just Free is checked,
  // and the last four controls are disabled.
  struct Want {
    const char* name;
    AtkRole role;
    bool enabled;
    bool checked;
  };
  // Nothing is selected yet: the size fields, Clipboard and Capture wait for a selection.
  const Want wanted[] = {
      {"Cancel area selection", ATK_ROLE_PUSH_BUTTON, true, false},
      {"Capture the whole display", ATK_ROLE_PUSH_BUTTON, true, false},
      {"Free", ATK_ROLE_RADIO_BUTTON, true, true},
      {"16:9", ATK_ROLE_RADIO_BUTTON, true, false},
      {"4:3", ATK_ROLE_RADIO_BUTTON, true, false},
      {"1:1", ATK_ROLE_RADIO_BUTTON, true, false},
      {"9:16", ATK_ROLE_RADIO_BUTTON, true, false},
      {"Width in pixels", ATK_ROLE_ENTRY, false, false},
      {"Height in pixels", ATK_ROLE_ENTRY, false, false},
      {"Copy the selection to the clipboard", ATK_ROLE_PUSH_BUTTON, false, false},
      {"Capture the selected area", ATK_ROLE_PUSH_BUTTON, false, false},
  };
  ASSERT_EQ(controls.size(), std::size(wanted));
  for (std::size_t i = 0; i < controls.size(); ++i) {
    SCOPED_TRACE(wanted[i].name);
    EXPECT_EQ(controls[i].name, wanted[i].name);
    EXPECT_EQ(controls[i].role, wanted[i].role);
    EXPECT_EQ(controls[i].enabled, wanted[i].enabled);
    EXPECT_EQ(controls[i].checked, wanted[i].checked);
  }
  // The overlay itself is one drawing area that says how to select, and offers no click.
  GtkWidget* overlay = shownWindow("Area selection");
  // Titles are compared whole, so this is not the controls' window, whose title begins with the
  // same words.
  ASSERT_NE(overlay, nullptr);
  const auto area = controlsOf(overlay);
  ASSERT_EQ(area.size(), 1u);
  EXPECT_EQ(area[0].name,
            "Area selection. Drag to select a region, press Return to capture it, F for the whole display, or Escape "
            "to cancel.");
  EXPECT_EQ(area[0].role, ATK_ROLE_CANVAS);
  EXPECT_EQ(atk_action_get_n_actions(ATK_ACTION(area[0].object)), 0);

  // A disabled control refuses its click; Cancel ends the selection.
  EXPECT_FALSE(atk_action_do_action(ATK_ACTION(named(controls, "Capture the selected area")->object), 0));
  // That this click still works also shows that the refused one did not end the selection.
  EXPECT_TRUE(atk_action_do_action(ATK_ACTION(named(controls, "Cancel area selection")->object), 0));
  // A wait of zero seconds just asks whether the answer is there, so the main loop keeps turning
  // until it is; get() then returns without blocking.
  ASSERT_TRUE(turnUntil([&] { return answer.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }));
  EXPECT_EQ(answer.get()["error"]["code"], "Cancelled");
}

// What an object announced through AtkValue's "value-changed": the value and its text.
struct Announced {
  double value;
  std::string text;
};

// A handler for the "value-changed" signal; data is the vector given when connecting. The text is
// copied into a string, as the pointer is lent for the length of the call, and a missing text
// becomes an empty one.
void recordValue(AtkObject*, gdouble value, gchar* text, gpointer data) {
  static_cast<std::vector<Announced>*>(data)->push_back({value, text != nullptr ? text : ""});
}

// The value an object shows now, as a number and as text.
Announced shownValue(AtkObject* object) {
  // Starts at a value the countdown cannot have, so an object that fills in nothing is not
  // mistaken for one at zero.
  gdouble value = -1;
  gchar* text = nullptr;
  atk_value_get_value_and_text(ATK_VALUE(object), &value, &text);
  Announced out{value, text != nullptr ? text : ""};
  // The text is the caller's to free, which is why it is copied into the result first.
  g_free(text);
  return out;
}

TEST_F(PanelAccessibility, TheCountdownIsAButtonWhoseValueIsTheSecondsLeftAndThatCancelsIt) {
  // Thirty seconds leave room to see two changes and cancel well before the countdown would run
  // out by itself.
  auto answer = std::async(std::launch::async, [] {
    return json::parse(testing::invoke("screenshot_countdown", {{"seconds", 30}}));
  });
  GtkWidget* panel = nullptr;
  ASSERT_TRUE(turnUntil([&] { return (panel = shownWindow("Screenshot countdown")) != nullptr; }));
  const auto controls = controlsOf(panel);
  ASSERT_EQ(controls.size(), 1u);
  EXPECT_EQ(controls[0].name, "Screenshot countdown. Press to cancel.");
  EXPECT_EQ(controls[0].role, ATK_ROLE_PUSH_BUTTON);
  AtkObject* button = controls[0].object;
  ASSERT_TRUE(ATK_IS_VALUE(button));

  // At the start: all thirty seconds, in the range the countdown runs through.
  std::vector<Announced> announced;
  // Connected before the first reading and with no turn of the main loop in between, so 30 is the
  // number the first announcement has to go below.
  g_signal_connect(button, "value-changed", G_CALLBACK(recordValue), &announced);
  const Announced first = shownValue(button);
  EXPECT_EQ(first.value, 30);
  EXPECT_EQ(first.text, "30");
  AtkRange* range = atk_value_get_range(ATK_VALUE(button));
  ASSERT_NE(range, nullptr);
  EXPECT_EQ(atk_range_get_lower_limit(range), 0);
  EXPECT_EQ(atk_range_get_upper_limit(range), 30);
  atk_range_free(range);

  // Each change of the number is announced with the value the button then shows. A stalled
  // machine may skip a number, as the panel itself then does, but never goes back up.
  ASSERT_TRUE(turnUntil([&] { return announced.size() >= 2; }));
  // Strictly downwards: 30, 29, 28 passes, and so does 30, 28, 27 with a number skipped, but the
  // same number announced twice fails.
  double before = first.value;
  for (const auto& a : announced) {
    SCOPED_TRACE(a.text);
    EXPECT_LT(a.value, before);
    EXPECT_GE(a.value, 1);
    EXPECT_EQ(a.text, std::to_string(static_cast<int>(a.value)));
    before = a.value;
  }
  // The number may have moved on since the last announcement, but not back up.
  const Announced now = shownValue(button);
  EXPECT_LE(now.value, announced.back().value);

  EXPECT_TRUE(atk_action_do_action(ATK_ACTION(button), 0));
  ASSERT_TRUE(turnUntil([&] { return answer.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }));
  EXPECT_EQ(answer.get()["error"]["code"], "Cancelled");
}

TEST_F(PanelAccessibility, TheToolbarsStatusAndButtonsSitInOneGroup) {
  RecordingToolbarController::shared().show(false, true, false);
  GtkWidget* toolbar = nullptr;
  ASSERT_TRUE(turnUntil([&] { return (toolbar = shownWindow("kovane capture recording controls")) != nullptr; }));
  const auto controls = controlsOf(toolbar);
  ASSERT_EQ(controls.size(), 1u);
  EXPECT_EQ(controls[0].name, "Recording controls");
  EXPECT_EQ(controls[0].role, ATK_ROLE_PANEL);
  AtkObject* group = controls[0].object;
  const gint count = atk_object_get_n_accessible_children(group);
  // The dot, the time and at least three buttons; fatal, since the first two are taken by index
  // below.
  ASSERT_GT(count, 4);
  std::vector<AtkObject*> children;
  for (gint i = 0; i < count; ++i) {
    AtkObject* child = atk_object_ref_accessible_child(group, i);
    // The way up has to match the way down: a child names the group as its parent and gives the
    // same index it was found under.
    EXPECT_EQ(atk_object_get_parent(child), group);
    EXPECT_EQ(atk_object_get_index_in_parent(child), i);
    EXPECT_NE(std::string(atk_object_get_name(child)), "");
    children.push_back(child);
    g_object_unref(child);  // the window keeps it
  }
  // First the status: the dot says whether it records, the time how long; neither is a button.
  AtkObject* dot = children[0];
  AtkObject* time = children[1];
  EXPECT_EQ(atk_object_get_role(dot), ATK_ROLE_IMAGE);
  EXPECT_EQ(std::string(atk_object_get_name(dot)), "Recording");
  EXPECT_EQ(atk_object_get_role(time), ATK_ROLE_LABEL);
  EXPECT_EQ(std::string(atk_object_get_name(time)), "Elapsed time 00:00:00");  // nothing records here
  for (AtkObject* status : {dot, time}) EXPECT_EQ(atk_action_get_n_actions(ATK_ACTION(status)), 0);
  for (std::size_t i = 2; i < children.size(); ++i) EXPECT_EQ(atk_object_get_role(children[i]), ATK_ROLE_PUSH_BUTTON);

  // Paused, the same dot says so, and says it aloud.
  std::vector<std::string> renamed;
  // The detail after the colons limits the handler to changes of the name. The plus turns the
  // lambda into a plain function pointer, which G_CALLBACK can cast. The name is read from the
  // object, so it must already be the new one when the signal goes out.
  g_signal_connect(dot, "property-change::accessible-name",
                   G_CALLBACK(+[](AtkObject* object, AtkPropertyValues*, gpointer data) {
                     static_cast<std::vector<std::string>*>(data)->push_back(atk_object_get_name(object));
                   }),
                   &renamed);
  // No turn of the main loop follows before the checks: update has to rename the dot before it
  // returns, and announce it exactly once.
  RecordingToolbarController::shared().update(ToolbarRecordingState::paused, true, std::nullopt, std::nullopt);
  EXPECT_EQ(std::string(atk_object_get_name(dot)), "Paused");
  EXPECT_EQ(renamed, std::vector<std::string>{"Paused"});
  RecordingToolbarController::shared().update(ToolbarRecordingState::recording, true, std::nullopt, std::nullopt);
  EXPECT_EQ(std::string(atk_object_get_name(dot)), "Recording");
  RecordingToolbarController::shared().hide();
  // The controller is shared, so the test waits until its window is really gone before it ends.
  EXPECT_TRUE(turnUntil([] { return shownWindow("kovane capture recording controls") == nullptr; }));
}

}  // namespace
}  // namespace kovane::native
