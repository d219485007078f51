#pragma once

// Turns the key presses of a recording into short labels ("Ctrl+C", "Shift+Super+Z", "↩", a typed
// word), keeps the few most recent ones and reports every new or grown label to its owner.
// The listener runs on the monitor's own thread, which also calls the owner's handler; `entries`
// are shared with the effects compositor's thread and read under `lock`.

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "capture/KeyPress.h"
#include "render/VisibleLabel.h"

namespace kovane::native {

// A listener on the keyboard of the whole desktop, whichever window has the focus.
class KeySource {
 public:
  virtual ~KeySource() = default;
  // Blocks, calling onPress for every key press, until stop() is called.
  virtual void run(const std::function<void(const KeyPress&)>& onPress) = 0;
  // Makes run() return; any thread, also before run() has begun.
  virtual void stop() = 0;
};

enum class KeySourceRefusal {
  notOffered,  // the desktop gives no access to other windows' keys
  failed,      // it does, but the listener could not be set up
};
using KeySourceFactory = std::function<std::expected<std::unique_ptr<KeySource>, KeySourceRefusal>()>;

// The desktop's own listener (XInput 2 raw key events on the X display).
KeySourceFactory desktopKeySource();

class KeystrokeMonitor {
 public:
  struct Entry {
    std::int64_t id = 0;
    std::string label;
    double time = 0;  // host seconds when the label last changed
    friend bool operator==(const Entry&, const Entry&) = default;
  };
  using VisibleLabel = render::VisibleLabel;
  // Label id, label text and the host time of the key press, in seconds.
  using EventHandler = std::function<void(std::int64_t, const std::string&, double)>;

  explicit KeystrokeMonitor(bool allKeys, KeySourceFactory sources = desktopKeySource());
  ~KeystrokeMonitor();
  KeystrokeMonitor(const KeystrokeMonitor&) = delete;
  KeystrokeMonitor& operator=(const KeystrokeMonitor&) = delete;

  // Set before start().
  void setOnEvent(EventHandler handler) { onEvent_ = std::move(handler); }

  // True once the listener runs on the monitor's thread; false when the desktop offers no key
  // events or the listener cannot be set up.
  bool start();
  // Ends the listener and its thread; the entries are kept. Any thread but the monitor's.
  void stop();

  // One key press at the given host time: recorded and reported when it makes a label.
  void handle(const KeyPress& press, double hostSeconds);

  // At most three labels younger than 1.6 s, oldest first, fading over their last 0.3 s.
  std::vector<VisibleLabel> visibleLabels(double now);

  std::vector<Entry> entries() const;

  // The label a key press shows, or none when it shows nothing.
  static std::optional<std::string> label(const KeyPress& press, bool allKeys);

 private:
  Entry record(std::string label, double time);  // `lock_` held

  const bool allKeys_;
  KeySourceFactory sources_;
  EventHandler onEvent_;

  mutable std::mutex lock_;
  std::vector<Entry> entries_;  // oldest first, at most 12
  std::int64_t nextId_ = 0;

  std::unique_ptr<KeySource> source_;
  std::jthread thread_;  // "keystrokes": runs source_
};

}  // namespace kovane::native
