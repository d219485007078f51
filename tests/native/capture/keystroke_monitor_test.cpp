// Key presses become the labels a viewer reads, typed runs grow one label, and old labels fade.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>

#include "capture/KeystrokeMonitor.h"
#include "support/pace.h"

namespace kovane::native {
namespace {

// Feeds made-up key presses to the monitor and checks the labels that come out. The small builders
// here make a press and set its modifiers; label turns one press into text, while handle also
// numbers it, merges typed letters and reports the result through the event callback. Times are
// passed in with each press, so merging and fading are tested without waiting. The lifecycle tests
// at the end instead give the monitor a factory for a key source, which it runs on a thread of its
// own from start until stop.
KeyPress key(std::string characters, SpecialKey special = SpecialKey::none) {
  KeyPress press;
  press.characters = std::move(characters);
  press.special = special;
  return press;
}
// The press with each given modifier held.
template <class... Held>
KeyPress holding(KeyPress p, Held... held) {
  ((p.*held = true), ...);
  return p;
}
// Pointers to the modifier members, so a test can write holding(key("c"), ctrl). The press is
// taken by value there, and the caller's own stays unchanged.
constexpr auto ctrl = &KeyPress::control;
constexpr auto alt = &KeyPress::alt;
constexpr auto shift = &KeyPress::shift;
constexpr auto super = &KeyPress::super;

TEST(KeystrokeLabels, EachPressShowsTheLabelOfItsModeOrNothing) {
  struct Case {
    const char* name;
    KeyPress press;
    std::optional<std::string> shortcutsOnly;
    std::optional<std::string> allKeys;
  };
  // Shortcut mode needs Ctrl, Alt, Super or a special key; Shift alone does not make a letter a
  // shortcut. Shift is named just where the label is a shortcut or special key, since an
  // upper-cased letter would look the same without it. Text left empty once control, private and
  // invalid characters are dropped gives no label in either mode.
  const Case cases[] = {
      {"plain letter", key("a"), std::nullopt, "A"},
      {"ctrl letter", holding(key("c"), ctrl), "Ctrl+C", "Ctrl+C"},
      {"shift super letter", holding(key("Z"), shift, super), "Shift+Super+Z", "Shift+Super+Z"},
      {"every modifier in order", holding(key("k"), ctrl, alt, shift, super), "Ctrl+Alt+Shift+Super+K",
       "Ctrl+Alt+Shift+Super+K"},
      {"return", key("\r", SpecialKey::returnKey), "↩", "↩"},
      {"shift return names shift", holding(key("\r", SpecialKey::returnKey), shift), "Shift+↩", "Shift+↩"},
      {"shift letter shows only the letter", holding(key("A"), shift), std::nullopt, "A"},
      {"space has a word", key(" ", SpecialKey::space), "Space", "Space"},
      {"function key", key("", SpecialKey::f12), "F12", "F12"},
      {"alt arrow", holding(key("", SpecialKey::leftArrow), alt), "Alt+←", "Alt+←"},
      {"non-latin letter upper-cased", key("ж"), std::nullopt, "Ж"},
      {"digit", holding(key("1"), ctrl), "Ctrl+1", "Ctrl+1"},
      {"modifier key alone types nothing", holding(key(""), ctrl), std::nullopt, std::nullopt},
      {"control characters trimmed to nothing", holding(key("\x03"), ctrl), std::nullopt, std::nullopt},
      {"function-key private characters", key("\uF746"), std::nullopt, std::nullopt},
      {"private characters removed inside", key("x\uF700y"), std::nullopt, "XY"},
      {"invalid text types nothing", key("\xff"), std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(KeystrokeMonitor::label(c.press, false), c.shortcutsOnly);
    EXPECT_EQ(KeystrokeMonitor::label(c.press, true), c.allKeys);
  }
}

struct Report {
  std::int64_t id;
  std::string label;
  double time;
  friend bool operator==(const Report&, const Report&) = default;
  // GoogleTest finds this by its name and prints reports readably when a comparison fails.
  friend void PrintTo(const Report& r, std::ostream* out) { *out << r.id << " \"" << r.label << "\" @" << r.time; }
};

// A monitor whose reports are collected; nothing listens to the desktop.
struct Recorded {
  // The callback keeps a pointer to this object, so a Recorded must stay where it was built and
  // not be copied or moved.
  explicit Recorded(bool allKeys) : monitor(allKeys, nullptr) {
    monitor.setOnEvent([this](std::int64_t id, const std::string& label, double time) {
      reports.push_back({id, label, time});
    });
  }
  void type(const std::string& text, double start, double gap) {
    // Sends one byte per press, so the text has to be plain ASCII; a longer UTF-8 character would
    // be split into invalid pieces.
    for (std::size_t i = 0; i < text.size(); ++i) monitor.handle(key(text.substr(i, 1)), start + gap * i);
  }
  KeystrokeMonitor monitor;
  std::vector<Report> reports;
};

TEST(KeystrokeLabels, TypedTextGrowsOneLabelUntilAGapAModifierOrTheLengthEndsIt) {
  Recorded r(true);
  r.type("hello", 10.0, 0.1);
  // Reports compare their times exactly, so this repeats the arithmetic of type, start + gap * i,
  // rather than listing rounded decimals.
  auto at = [](int i) { return 10.0 + 0.1 * i; };
  EXPECT_EQ(r.reports,
            (std::vector<Report>{
                {0, "H", at(0)}, {0, "HE", at(1)}, {0, "HEL", at(2)}, {0, "HELL", at(3)}, {0, "HELLO", at(4)}}));

  // Empties the collected reports but not the monitor, whose numbering goes on: the next label is
  // 1.
  r.reports.clear();
  r.monitor.handle(key("x"), 11.1);  // more than 0.6 s after the last letter
  // Only 0.15 s after the letter, but a shortcut takes a new label, and the letter after it cannot
  // join that one either.
  r.monitor.handle(holding(key("c"), ctrl), 11.25);
  r.monitor.handle(key("y"), 11.5);  // right after a shortcut
  EXPECT_EQ(r.reports, (std::vector<Report>{{1, "X", 11.1}, {2, "Ctrl+C", 11.25}, {3, "Y", 11.5}}));

  r.reports.clear();
  // A label holds at most 24 letters. The first 24 presses grow label 4, and the 25th starts label
  // 5 although it comes just 0.01 s later.
  r.type(std::string(25, 'q'), 13.0, 0.01);
  ASSERT_EQ(r.reports.size(), 25u);
  EXPECT_EQ(r.reports[23], (Report{4, std::string(24, 'Q'), 13.0 + 0.01 * 23}));
  EXPECT_EQ(r.reports[24].id, 5);
  EXPECT_EQ(r.reports[24].label, "Q");
}

TEST(KeystrokeLabels, ShortcutModeNeverMergesAndRepeatsAreIgnored) {
  Recorded r(false);
  auto held = holding(key("v"), ctrl);
  r.monitor.handle(held, 1.0);
  held.autorepeat = true;
  // The repeat gives no report and uses up no number, so the first Tab is 1.
  r.monitor.handle(held, 1.05);
  r.monitor.handle(key("\t", SpecialKey::tab), 1.1);
  r.monitor.handle(key("\t", SpecialKey::tab), 1.2);
  EXPECT_EQ(r.reports, (std::vector<Report>{{0, "Ctrl+V", 1.0}, {1, "⇥", 1.1}, {2, "⇥", 1.2}}));
}

TEST(KeystrokeLabels, OnlyTheTwelveNewestEntriesAreKept) {
  Recorded r(false);
  // Ctrl+A to Ctrl+M take the numbers 0 to 12 at one-second steps. The thirteenth pushes out
  // number 0. Age plays no part here: Ctrl+B is eleven seconds old at the end and still kept,
  // because handling a press does not expire old entries.
  for (int i = 0; i < 13; ++i) r.monitor.handle(holding(key(std::string(1, static_cast<char>('a' + i))), ctrl), i);
  const auto entries = r.monitor.entries();
  ASSERT_EQ(entries.size(), 12u);
  EXPECT_EQ(entries.front(), (KeystrokeMonitor::Entry{1, "Ctrl+B", 1.0}));
  EXPECT_EQ(entries.back().id, 12);
}

TEST(KeystrokeLabels, VisibleLabelsAreTheThreeNewestFadingOverTheirLastThirdOfASecond) {
  Recorded r(false);
  const double now = 100.0;
  for (auto [name, age] : {std::pair{"a", 1.7}, {"b", 1.5}, {"c", 1.0}, {"d", 0.2}}) {
    // Goes from oldest to newest, as presses would arrive. By now the first, 1.7 s old, has
    // expired; the second, at 1.5 s, is down to a third of its opacity; the third, at 1.0 s, has
    // not begun to fade.
    r.monitor.handle(holding(key(name), ctrl), now - age);
  }
  const auto visible = r.monitor.visibleLabels(now);
  ASSERT_EQ(visible.size(), 3u);
  EXPECT_EQ(visible[0].text, "Ctrl+B");
  EXPECT_NEAR(visible[0].opacity, 1.0 / 3.0, 1e-9);
  EXPECT_EQ(visible[1], (KeystrokeMonitor::VisibleLabel{"Ctrl+C", 1.0}));
  EXPECT_EQ(visible[2], (KeystrokeMonitor::VisibleLabel{"Ctrl+D", 1.0}));
  // The expired label is gone for good.
  EXPECT_EQ(r.monitor.entries().size(), 3u);
  // The youngest label is 2.2 s old by then.
  EXPECT_TRUE(r.monitor.visibleLabels(now + 2.0).empty());
}

// Stands for the desktop's listener: delivers the presses it is given, then waits to be stopped.
class ScriptedKeys : public KeySource {
 public:
  explicit ScriptedKeys(std::vector<KeyPress> presses) : presses_(std::move(presses)) {}
  void run(const std::function<void(const KeyPress&)>& onPress) override {
    // Presses are delivered on the thread that called run, before it begins to wait.
    for (const auto& p : presses_) onPress(p);
    std::unique_lock guard(lock_);
    // The condition is checked before sleeping and after each wake-up, so a stop that came first
    // ends run at once and a stray wake-up does not.
    stopped_.wait(guard, [this] { return stop_; });
  }
  void stop() override {
    std::lock_guard guard(lock_);
    // Set under the lock, so the change cannot fall between the waiter's check and its sleep,
    // where the notification would be lost.
    stop_ = true;
    stopped_.notify_all();
  }

 private:
  std::vector<KeyPress> presses_;
  std::mutex lock_;
  std::condition_variable stopped_;
  bool stop_ = false;
};

TEST(KeystrokeMonitorLifecycle, StartRunsTheListenerOnItsOwnThreadUntilStop) {
  KeystrokeMonitor monitor(false, [] {
    return std::expected<std::unique_ptr<KeySource>, KeySourceRefusal>(
        std::make_unique<ScriptedKeys>(std::vector<KeyPress>{holding(key("s"), ctrl)}));
  });
  std::mutex lock;
  std::condition_variable reported;
  std::vector<std::string> labels;
  std::thread::id reporter;
  // Set before start, because the script delivers its press as soon as the listener runs. The
  // callback comes on that thread, so the lock guards both the labels and the thread id it writes.
  monitor.setOnEvent([&](std::int64_t, const std::string& label, double) {
    std::lock_guard guard(lock);
    labels.push_back(label);
    reporter = std::this_thread::get_id();
    reported.notify_all();
  });
  ASSERT_TRUE(monitor.start());
  {
    // The inner block gives the lock back before the monitor is stopped. The time limit turns a
    // press that never arrives into a failure instead of a hang.
    std::unique_lock guard(lock);
    ASSERT_TRUE(
        reported.wait_for(guard, kovane::testing::scaled(std::chrono::seconds(5)), [&] { return !labels.empty(); }));
  }
  EXPECT_EQ(labels, std::vector<std::string>{"Ctrl+S"});
  EXPECT_NE(reporter, std::this_thread::get_id());
  monitor.stop();
  // Stopping twice must be harmless, and the entry must outlast the listener.
  monitor.stop();
  EXPECT_EQ(monitor.entries().size(), 1u);
}

TEST(KeystrokeMonitorLifecycle, AListenerThatCannotBeOpenedMeansNoStart) {
  for (auto refusal : {KeySourceRefusal::notOffered, KeySourceRefusal::failed}) {
    KeystrokeMonitor monitor(true, [refusal] {
      return std::expected<std::unique_ptr<KeySource>, KeySourceRefusal>(std::unexpected(refusal));
    });
    EXPECT_FALSE(monitor.start());
    // Stop must also return when start was refused and there is no listener to end.
    monitor.stop();
  }
}

}  // namespace
}  // namespace kovane::native
