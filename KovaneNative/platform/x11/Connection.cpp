/*
 * Opens connections to the X display, learns once per connection which extensions the server
 * offers, and caches atoms by name. Opening goes from connecting to choosing the screen to
 * querying extensions, so a Connection that callers receive already has its flags and event bases
 * set. One connection is shared by the whole process and replaced when it breaks; whoever still
 * holds the old one keeps it alive through the shared pointer. Redirecting the top-level windows
 * is attempted once per connection, and its outcome is remembered.
 */
#include "platform/x11/Connection.h"

#include <xcb/composite.h>
#include <xcb/damage.h>
#include <xcb/randr.h>
#include <xcb/render.h>
#include <xcb/shm.h>
#include <xcb/xfixes.h>

#include "platform/x11/XcbHandles.h"

namespace kovane::native::x11 {

NativeResult<std::unique_ptr<Connection>> Connection::open() {
  int screenNumber = 0;
  xcb_connection_t* c = xcb_connect(nullptr, &screenNumber);
  if (c == nullptr || xcb_connection_has_error(c) != 0) {
    if (c != nullptr) xcb_disconnect(c);
    return fail(ErrorCode::captureInitializationFailed, std::string(kNoDisplay));
  }
  // The iterator can only step forward, so screen number 1 takes one step from the first screen.
  // If the number lies past the last screen, the walk ends with rem at 0 and the open fails.
  auto screens = xcb_setup_roots_iterator(xcb_get_setup(c));
  for (int i = 0; i < screenNumber && screens.rem > 0; ++i) xcb_screen_next(&screens);
  if (screens.rem == 0) {
    xcb_disconnect(c);
    return fail(ErrorCode::captureInitializationFailed, std::string(kNoDisplay));
  }
  // The constructor is private, which rules out make_unique. From here the object owns the
  // connection, and its destructor disconnects.
  std::unique_ptr<Connection> out(new Connection(c, screens.data));
  out->queryExtensions();
  return out;
}

NativeResult<std::shared_ptr<Connection>> Connection::shared() {
  static std::mutex lock;
  static std::shared_ptr<Connection> current;
  std::lock_guard guard(lock);
  // An XCB connection that has failed never recovers, so it is replaced rather than reused. The
  // lock is held while opening, so two first callers cannot both connect; a failed open stores
  // nothing, and the next call tries again.
  if (current && !current->broken()) return current;
  auto opened = open();
  if (!opened) return std::unexpected(opened.error());
  current = std::shared_ptr<Connection>(std::move(*opened));
  // Windows keep pictures of their own from here on. A window covered when that starts has lost
  // what lies under the cover until it paints again, so it starts as soon as the program talks to
  // the display rather than at the first picture.
  current->redirectTopLevels();
  return current;
}

Connection::Connection(xcb_connection_t* connection, xcb_screen_t* screen) : connection_(connection), screen_(screen) {}

Connection::~Connection() {
  // This also frees the setup data that screen_ points into, so a screen pointer must not outlive
  // its Connection.
  xcb_disconnect(connection_);
}

void Connection::queryExtensions() {
  // Ask for every version at once, then collect the answers.
  const auto shmCookie = xcb_shm_query_version(connection_);
  const auto compositeCookie = xcb_composite_query_version(connection_, 0, 4);
  const auto renderCookie = xcb_render_query_version(connection_, 0, 11);
  const auto fixesCookie = xcb_xfixes_query_version(connection_, 5, 0);
  const auto damageCookie = xcb_damage_query_version(connection_, 1, 1);
  const auto randrCookie = xcb_randr_query_version(connection_, 1, 5);

  shm_ = replyOf<xcb_shm_query_version_reply_t>(connection_, shmCookie, xcb_shm_query_version_reply) != nullptr;
  if (auto r = replyOf<xcb_composite_query_version_reply_t>(connection_, compositeCookie,
                                                            xcb_composite_query_version_reply)) {
    // Version 0.2 is the first with named window pixmaps: 0.1 fails this test, 0.2 and 1.0 pass.
    composite_ = r->major_version > 0 || r->minor_version >= 2;
  }
  render_ =
      replyOf<xcb_render_query_version_reply_t>(connection_, renderCookie, xcb_render_query_version_reply) != nullptr;
  xfixes_ =
      replyOf<xcb_xfixes_query_version_reply_t>(connection_, fixesCookie, xcb_xfixes_query_version_reply) != nullptr;
  damage_ =
      replyOf<xcb_damage_query_version_reply_t>(connection_, damageCookie, xcb_damage_query_version_reply) != nullptr;
  if (auto r = replyOf<xcb_randr_query_version_reply_t>(connection_, randrCookie, xcb_randr_query_version_reply)) {
    // Monitor objects came with RandR 1.5, so 1.4 is refused while 1.5 and 2.0 pass.
    randr15_ = r->major_version > 1 || (r->major_version == 1 && r->minor_version >= 5);
  }
  // Event codes are numbered from a base the server assigns at run time. Without that base the
  // flag is cleared, so nobody matches events against 0. The extension data belongs to the
  // connection and must not be freed.
  if (const auto* ext = xcb_get_extension_data(connection_, &xcb_damage_id); ext != nullptr && ext->present) {
    damageEventBase_ = ext->first_event;
  } else {
    damage_ = false;
  }
  if (const auto* ext = xcb_get_extension_data(connection_, &xcb_randr_id); ext != nullptr && ext->present) {
    randrEventBase_ = ext->first_event;
  } else {
    randr15_ = false;
  }
  if (const auto* ext = xcb_get_extension_data(connection_, &xcb_xfixes_id); ext != nullptr && ext->present) {
    xfixesEventBase_ = ext->first_event;
  } else {
    xfixes_ = false;
  }
}

bool Connection::redirectTopLevels() {
  // A refusal is remembered like a success and not retried on this connection. Threads that call
  // meanwhile wait until the first attempt has its answer.
  std::call_once(redirectOnce_, [this] {
    redirected_ = composite_ && accepted(connection_, xcb_composite_redirect_subwindows_checked(
                                                          connection_, root(), XCB_COMPOSITE_REDIRECT_AUTOMATIC));
  });
  return redirected_;
}

xcb_atom_t Connection::atom(std::string_view name) {
  std::lock_guard guard(atomsLock_);
  const std::string key(name);
  if (auto it = atoms_.find(key); it != atoms_.end()) return it->second;
  auto r = replyOf<xcb_intern_atom_reply_t>(
      connection_, xcb_intern_atom(connection_, 0, static_cast<std::uint16_t>(key.size()), key.data()),
      xcb_intern_atom_reply);
  const xcb_atom_t value = r ? r->atom : xcb_atom_t{XCB_ATOM_NONE};
  // A failed lookup is not cached, so the next call for that name asks the server again.
  if (value != XCB_ATOM_NONE) atoms_.emplace(key, value);
  return value;
}

std::string Connection::atomName(xcb_atom_t atom) {
  auto r =
      replyOf<xcb_get_atom_name_reply_t>(connection_, xcb_get_atom_name(connection_, atom), xcb_get_atom_name_reply);
  if (!r) return {};
  // The name in the reply has no terminating zero, so its length has to be passed along.
  return std::string(xcb_get_atom_name_name(r.get()), static_cast<std::size_t>(xcb_get_atom_name_name_length(r.get())));
}

}  // namespace kovane::native::x11
