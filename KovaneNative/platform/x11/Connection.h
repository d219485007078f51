#pragma once

// One connection to the X display named by $DISPLAY, with its root window, the extensions the
// capture code uses and a cache of atoms. XCB connections may be used from several threads; the
// atom cache has its own lock.

#include <xcb/xcb.h>

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>

#include "bridge/NativeError.h"

namespace kovane::native::x11 {

class Connection {
 public:
  // CaptureInitializationFailed naming the missing display when none answers.
  static NativeResult<std::unique_ptr<Connection>> open();
  // The process's connection for short queries and single pictures, opened on first use and
  // again after the server went away.
  static NativeResult<std::shared_ptr<Connection>> shared();

  ~Connection();
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  xcb_connection_t* raw() const { return connection_; }
  xcb_screen_t* screen() const { return screen_; }
  xcb_window_t root() const { return screen_->root; }
  bool broken() const { return xcb_connection_has_error(connection_) != 0; }

  // Interned once per name; XCB_ATOM_NONE when the server refuses.
  xcb_atom_t atom(std::string_view name);
  // The name of an atom; empty when unknown.
  std::string atomName(xcb_atom_t atom);

  bool hasShm() const { return shm_; }
  bool hasComposite() const { return composite_; }
  bool hasRender() const { return render_; }
  bool hasXfixes() const { return xfixes_; }
  bool hasDamage() const { return damage_; }
  bool hasRandr15() const { return randr15_; }
  std::uint8_t damageEventBase() const { return damageEventBase_; }
  std::uint8_t randrEventBase() const { return randrEventBase_; }
  std::uint8_t xfixesEventBase() const { return xfixesEventBase_; }

  // Redirects the root's children automatically (Composite), once per connection: the screen
  // looks as before, and each top-level window keeps a picture of its own. False when the
  // display lacks Composite or refuses.
  bool redirectTopLevels();

 private:
  Connection(xcb_connection_t* connection, xcb_screen_t* screen);
  void queryExtensions();

  xcb_connection_t* connection_;
  xcb_screen_t* screen_;
  std::mutex atomsLock_;
  std::unordered_map<std::string, xcb_atom_t> atoms_;
  bool shm_ = false;
  bool composite_ = false;
  bool render_ = false;
  bool xfixes_ = false;
  bool damage_ = false;
  bool randr15_ = false;
  std::uint8_t damageEventBase_ = 0;
  std::uint8_t randrEventBase_ = 0;
  std::uint8_t xfixesEventBase_ = 0;
  std::once_flag redirectOnce_;
  bool redirected_ = false;
};

// The message for a display that does not answer.
inline constexpr std::string_view kNoDisplay =
    "No X display to record: DISPLAY is not set or its X server does not answer";

}  // namespace kovane::native::x11
