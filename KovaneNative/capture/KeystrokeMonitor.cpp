/*
 * Turns key presses into labels and keeps a short list of them with fading opacities. start()
 * opens a source and runs it on a thread of its own, where each press goes through handle(),
 * label() and record() before the owner's handler is called. visibleLabels() reads the same list
 * from another thread and drops expired entries as it goes, so both sides take the lock. stop()
 * has to end the source before the thread can be joined and the source released.
 */
#include "capture/KeystrokeMonitor.h"

#include <pthread.h>

#include <algorithm>
#include <array>
#include <utility>

#include <glib.h>

#include "bridge/Log.h"
#include "capture/HostClock.h"
#include "platform/x11/RawKeySource.h"

namespace kovane::native {
namespace {

constexpr std::size_t kMaxEntries = 12;
constexpr std::size_t kMaxVisible = 3;
constexpr double kRunGapSeconds = 0.6;
constexpr long kMaxRunLength = 24;
constexpr double kVisibleSeconds = 1.6;
constexpr double kFadeSeconds = 0.3;

// How this desktop names the modifiers, in the order they precede the key.
constexpr std::string_view kControl = "Ctrl+";
constexpr std::string_view kAlt = "Alt+";
constexpr std::string_view kShift = "Shift+";
constexpr std::string_view kSuper = "Super+";

// The table is indexed by the enumerator's value, so its order must match SpecialKey; an
// enumerator added beyond its end gets no label until the table grows.
std::optional<std::string_view> specialLabel(SpecialKey key) {
  static constexpr std::array<std::string_view, 36> labels{
      "",   "↩",   "⌤",   "⇥",   "Space", "⌫",   "⌦",   "⎋",   "←",   "→",   "↑",   "↓",
      "↖",  "↘",   "⇞",   "⇟",   "F1",    "F2",  "F3",  "F4",  "F5",  "F6",  "F7",  "F8",
      "F9", "F10", "F11", "F12", "F13",   "F14", "F15", "F16", "F17", "F18", "F19", "F20"};
  const auto index = static_cast<std::size_t>(key);
  if (key == SpecialKey::none || index >= labels.size()) return std::nullopt;
  return labels[index];
}

// The text without control characters at its ends and without the private-use characters some
// keyboards type for their function keys.
std::string cleaned(const std::string& text) {
  // The stepping below assumes valid UTF-8 and could run past the end of a broken sequence.
  if (!g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr)) return {};
  std::vector<gunichar> scalars;
  for (const char* p = text.c_str(); *p != '\0'; p = g_utf8_next_char(p)) scalars.push_back(g_utf8_get_char(p));
  auto first = std::find_if_not(scalars.begin(), scalars.end(), g_unichar_iscntrl);
  // The backward search stops at first, so a text made only of control characters leaves an empty
  // range.
  auto last = std::find_if_not(scalars.rbegin(), std::make_reverse_iterator(first), g_unichar_iscntrl).base();
  std::string out;
  for (auto it = first; it != last; ++it) {
    if (*it >= 0xF700 && *it <= 0xF8FF) continue;
    char bytes[6];
    out.append(bytes, static_cast<std::size_t>(g_unichar_to_utf8(*it, bytes)));
  }
  return out;
}

std::string upperCased(const std::string& text) {
  if (!g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr)) return {};
  gchar* upper = g_utf8_strup(text.data(), static_cast<gssize>(text.size()));
  std::string out(upper);
  g_free(upper);
  return out;
}

long characterCount(const std::string& text) {
  return g_utf8_strlen(text.data(), static_cast<gssize>(text.size()));
}

bool carriesModifier(const std::string& label) {
  return label.find(kControl) != std::string::npos || label.find(kAlt) != std::string::npos ||
         label.find(kShift) != std::string::npos || label.find(kSuper) != std::string::npos;
}

}  // namespace

KeySourceFactory desktopKeySource() {
  return x11::openRawKeySource;
}

KeystrokeMonitor::KeystrokeMonitor(bool allKeys, KeySourceFactory sources)
    : allKeys_(allKeys), sources_(std::move(sources)) {}

KeystrokeMonitor::~KeystrokeMonitor() {
  // The thread's own destructor would join without stopping the source, and run() blocks until it
  // is stopped.
  stop();
}

std::optional<std::string> KeystrokeMonitor::label(const KeyPress& press, bool allKeys) {
  const bool shortcut = press.control || press.alt || press.super;
  const auto special = specialLabel(press.special);
  std::string base;
  // Without allKeys, plain typing yields nothing: "a" alone is dropped, while Ctrl with "c" gives
  // "Ctrl+C" and the return key still shows its symbol.
  if (allKeys || shortcut) {
    base = special ? std::string(*special) : upperCased(press.characters);
  } else if (special) {
    base = std::string(*special);
  } else {
    return std::nullopt;
  }
  base = cleaned(base);
  // Checked before the modifiers are added, so no bare "Ctrl+" can appear.
  if (base.empty()) return std::nullopt;

  std::string text;
  if (press.control) text += kControl;
  if (press.alt) text += kAlt;
  // The characters already show Shift on a character key; it is named only where it changes the meaning.
  if (press.shift && (shortcut || special)) text += kShift;
  if (press.super) text += kSuper;
  return text + base;
}

void KeystrokeMonitor::handle(const KeyPress& press, double hostSeconds) {
  if (press.autorepeat) return;
  auto text = label(press, allKeys_);
  if (!text) return;
  Entry entry;
  {
    std::lock_guard guard(lock_);
    entry = record(std::move(*text), hostSeconds);
  }
  // Called on a copy with the lock released, so the handler may call entries() without
  // deadlocking.
  if (onEvent_) onEvent_(entry.id, entry.label, hostSeconds);
}

KeystrokeMonitor::Entry KeystrokeMonitor::record(std::string label, double time) {
  // Typing grows into one label: "H" at 1.0 s and "I" at 1.5 s become "HI" under the same id,
  // timed 1.5. The gap counts from the latest key, so steady typing keeps a run going up to 24
  // characters. A label with a modifier is never extended, otherwise "D" typed after "Ctrl+C"
  // would read "Ctrl+CD".
  if (allKeys_ && characterCount(label) == 1 && !entries_.empty()) {
    Entry& last = entries_.back();
    if (time - last.time < kRunGapSeconds && !carriesModifier(last.label) &&
        characterCount(last.label) < kMaxRunLength) {
      last.label += label;
      last.time = time;
      return last;
    }
  }
  entries_.push_back(Entry{nextId_++, std::move(label), time});
  if (entries_.size() > kMaxEntries) entries_.erase(entries_.begin(), entries_.end() - kMaxEntries);
  return entries_.back();
}

std::vector<KeystrokeMonitor::VisibleLabel> KeystrokeMonitor::visibleLabels(double now) {
  std::lock_guard guard(lock_);
  std::erase_if(entries_, [now](const Entry& e) { return now - e.time > kVisibleSeconds; });
  std::vector<VisibleLabel> out;
  const auto from = entries_.size() > kMaxVisible ? entries_.end() - kMaxVisible : entries_.begin();
  for (auto it = from; it != entries_.end(); ++it) {
    const double age = now - it->time;
    // Full opacity lasts until age 1.3 s; at 1.45 s it is 0.5. Ages count from the last change, so
    // a growing word stays opaque.
    const double opacity =
        age <= kVisibleSeconds - kFadeSeconds ? 1.0 : std::max(0.0, (kVisibleSeconds - age) / kFadeSeconds);
    out.push_back({it->label, opacity});
  }
  return out;
}

std::vector<KeystrokeMonitor::Entry> KeystrokeMonitor::entries() const {
  std::lock_guard guard(lock_);
  return entries_;
}

bool KeystrokeMonitor::start() {
  if (source_) return true;
  // An empty factory is treated like a desktop without key access: start() returns false and logs
  // nothing.
  auto opened = sources_ ? sources_() : std::unexpected(KeySourceRefusal::notOffered);
  if (!opened) {
    if (opened.error() == KeySourceRefusal::failed) Log::capture().error("Keystroke tap could not be created");
    return false;
  }
  source_ = std::move(*opened);
  thread_ = std::jthread([this] {
    pthread_setname_np(pthread_self(), "keystrokes");
    // Presses are stamped here on arrival, with the clock that the recording's frames use.
    source_->run([this](const KeyPress& press) { handle(press, capture::seconds(capture::hostNow())); });
  });
  return true;
}

void KeystrokeMonitor::stop() {
  if (!source_) return;
  source_->stop();
  // The thread is still inside the source's run() until this join returns, so the source may be
  // destroyed only afterwards.
  if (thread_.joinable()) thread_.join();
  source_.reset();
}

}  // namespace kovane::native
