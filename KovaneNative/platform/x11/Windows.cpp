/*
 * Builds a snapshot of the screen's windows in two passes over the X connection. The first reads
 * each top-level's attributes and geometry and finds the application window inside it; the second
 * reads that window's properties and its place on the root. Within a pass the requests go out
 * together before their replies are read, which spares a wait per window. Windows can vanish
 * between the steps, so a missing reply drops the entry in the first pass and falls back to the
 * top-level's bounds in the second.
 */
#include "platform/x11/Windows.h"

#include <set>

#include "platform/x11/Connection.h"
#include "platform/x11/Properties.h"
#include "platform/x11/XcbHandles.h"

namespace kovane::native::x11 {
namespace {

std::vector<xcb_window_t> childrenOf(Connection& connection, xcb_window_t window) {
  auto tree =
      replyOf<xcb_query_tree_reply_t>(connection.raw(), xcb_query_tree(connection.raw(), window), xcb_query_tree_reply);
  // A window that is already gone gives no children, the same as a window that has none.
  if (!tree) return {};
  const auto* children = xcb_query_tree_children(tree.get());
  return {children, children + xcb_query_tree_children_length(tree.get())};
}

bool hasWmState(Connection& connection, xcb_window_t window) {
  return property(connection, window, connection.atom("WM_STATE"), 2).present();
}

// The window that carries WM_STATE below a frame, searched breadth first a few levels deep.
std::optional<xcb_window_t> clientBelow(Connection& connection, xcb_window_t frame) {
  // The frame itself is not tested, since the caller has done that; the search covers its
  // children, grandchildren and great-grandchildren.
  std::vector<xcb_window_t> level{frame};
  for (int depth = 0; depth < 3 && !level.empty(); ++depth) {
    std::vector<xcb_window_t> next;
    for (auto window : level) {
      for (auto child : childrenOf(connection, window)) {
        if (hasWmState(connection, child)) return child;
        // Kept for the next round, so a shallower match is found before a deeper one.
        next.push_back(child);
      }
    }
    level = std::move(next);
  }
  return std::nullopt;
}

WindowKind kindFrom(Connection& connection, const std::vector<std::uint32_t>& types, bool overrideRedirect) {
  // The list is read in its own order and the first type known here decides: an unknown type
  // followed by DIALOG gives dialog.
  for (auto type : types) {
    if (type == connection.atom("_NET_WM_WINDOW_TYPE_NORMAL")) return WindowKind::normal;
    if (type == connection.atom("_NET_WM_WINDOW_TYPE_DIALOG")) return WindowKind::dialog;
    if (type == connection.atom("_NET_WM_WINDOW_TYPE_DOCK")) return WindowKind::dock;
    if (type == connection.atom("_NET_WM_WINDOW_TYPE_DESKTOP")) return WindowKind::desktop;
    if (type == connection.atom("_NET_WM_WINDOW_TYPE_MENU") ||
        type == connection.atom("_NET_WM_WINDOW_TYPE_POPUP_MENU") ||
        type == connection.atom("_NET_WM_WINDOW_TYPE_DROPDOWN_MENU") ||
        type == connection.atom("_NET_WM_WINDOW_TYPE_TOOLTIP") ||
        type == connection.atom("_NET_WM_WINDOW_TYPE_NOTIFICATION") ||
        type == connection.atom("_NET_WM_WINDOW_TYPE_COMBO") || type == connection.atom("_NET_WM_WINDOW_TYPE_DND")) {
      return WindowKind::popup;
    }
    if (type == connection.atom("_NET_WM_WINDOW_TYPE_UTILITY") ||
        type == connection.atom("_NET_WM_WINDOW_TYPE_TOOLBAR") ||
        type == connection.atom("_NET_WM_WINDOW_TYPE_SPLASH")) {
      return WindowKind::other;
    }
  }
  // ICCCM: a window without a type is a normal one, unless it bypasses the window manager.
  return overrideRedirect ? WindowKind::popup : WindowKind::normal;
}

}  // namespace

NativeResult<std::vector<ScreenWindow>> listScreenWindows() {
  auto connection = Connection::shared();
  if (!connection) return std::unexpected(connection.error());
  return listScreenWindows(**connection);
}

NativeResult<std::vector<ScreenWindow>> listScreenWindows(Connection& connection) {
  auto* c = connection.raw();
  const auto topLevels = childrenOf(connection, connection.root());
  // A failed query also leaves the list empty, so the connection's state is what tells a lost
  // display from a screen without windows.
  if (connection.broken()) return fail(ErrorCode::captureInitializationFailed, std::string(kNoDisplay));

  // With an EWMH window manager its client list decides what is an application window.
  const auto stacking = property(connection, connection.root(), connection.atom("_NET_CLIENT_LIST_STACKING"), 65536);
  // Unset and empty differ: unset means there is no client list and lets every window that is not
  // override-redirect count as managed, while an empty set lets none.
  std::optional<std::set<std::uint32_t>> managedClients;
  if (stacking.present()) {
    const auto ids = stacking.cardinals();
    managedClients.emplace(ids.begin(), ids.end());
  }

  struct Pending {
    xcb_get_window_attributes_cookie_t attributes;
    xcb_get_geometry_cookie_t geometry;
  };
  std::vector<Pending> pending;
  pending.reserve(topLevels.size());
  for (auto window : topLevels) {
    pending.push_back({xcb_get_window_attributes(c, window), xcb_get_geometry(c, window)});
  }

  std::vector<ScreenWindow> out;
  out.reserve(topLevels.size());
  for (std::size_t i = 0; i < topLevels.size(); ++i) {
    // Both replies are collected before either is tested, so that skipping a window leaves no
    // reply waiting in the connection.
    auto attributes =
        replyOf<xcb_get_window_attributes_reply_t>(c, pending[i].attributes, xcb_get_window_attributes_reply);
    auto geometry = replyOf<xcb_get_geometry_reply_t>(c, pending[i].geometry, xcb_get_geometry_reply);
    // An input-only window has no pixels to show. Skipping entries means indexes into the result
    // no longer match those of topLevels and pending.
    if (!attributes || !geometry || attributes->_class == XCB_WINDOW_CLASS_INPUT_ONLY) continue;
    ScreenWindow w;
    w.topLevel = topLevels[i];
    w.viewable = attributes->map_state == XCB_MAP_STATE_VIEWABLE;
    w.overrideRedirect = attributes->override_redirect != 0;
    w.depth = geometry->depth;
    w.visual = attributes->visual;
    const std::int32_t border = geometry->border_width;
    // X gives the position of the border's outer corner but a size without the border, so a width
    // of 100 with a border of 2 covers 104 pixels.
    w.topLevelBounds = {geometry->x, geometry->y, geometry->width + 2 * border, geometry->height + 2 * border};
    w.border = border;
    w.client = w.topLevel;
    // Without a window manager, or without a frame, no window below carries WM_STATE and the
    // top-level stays the client. Override-redirect windows bypass the window manager, so they are
    // not searched.
    if (!w.overrideRedirect && !hasWmState(connection, w.topLevel)) {
      if (auto client = clientBelow(connection, w.topLevel)) w.client = *client;
    }
    out.push_back(std::move(w));
  }

  // The application windows' properties and places, asked all at once.
  struct ClientPending {
    PropertyRequest netName, name, wmClass, pid, type, state;
    xcb_get_geometry_cookie_t geometry;
    xcb_translate_coordinates_cookie_t origin;
  };
  // Runs parallel to the result list: entry i holds the requests for window i, so neither list may
  // be reordered or filtered until the replies are read.
  std::vector<ClientPending> clients;
  clients.reserve(out.size());
  for (const auto& w : out) {
    // The values fill ClientPending by position, so their order must follow the order of its
    // fields.
    clients.push_back({requestProperty(connection, w.client, connection.atom("_NET_WM_NAME")),
                       requestProperty(connection, w.client, XCB_ATOM_WM_NAME),
                       requestProperty(connection, w.client, XCB_ATOM_WM_CLASS),
                       requestProperty(connection, w.client, connection.atom("_NET_WM_PID"), 1),
                       requestProperty(connection, w.client, connection.atom("_NET_WM_WINDOW_TYPE"), 32),
                       requestProperty(connection, w.client, connection.atom("_NET_WM_STATE"), 32),
                       xcb_get_geometry(c, w.client), xcb_translate_coordinates(c, w.client, connection.root(), 0, 0)});
  }
  const xcb_atom_t hiddenAtom = connection.atom("_NET_WM_STATE_HIDDEN");
  for (std::size_t i = 0; i < out.size(); ++i) {
    auto& w = out[i];
    auto& p = clients[i];
    const auto netName = readProperty(connection, p.netName);
    const auto name = readProperty(connection, p.name);
    // Presence decides, not content: a _NET_WM_NAME that is set but empty still wins over WM_NAME.
    w.title = netName.present() ? netName.text() : name.text();
    const auto cls = windowClassFrom(readProperty(connection, p.wmClass));
    w.instanceName = cls.instance;
    w.className = cls.className;
    const auto pid = readProperty(connection, p.pid).cardinals();
    w.pid = pid.empty() ? 0 : static_cast<std::int32_t>(pid.front());
    w.kind = kindFrom(connection, readProperty(connection, p.type).cardinals(), w.overrideRedirect);
    for (auto state : readProperty(connection, p.state).cardinals()) {
      if (state == hiddenAtom) w.hidden = true;
    }
    auto geometry = replyOf<xcb_get_geometry_reply_t>(c, p.geometry, xcb_get_geometry_reply);
    auto origin = replyOf<xcb_translate_coordinates_reply_t>(c, p.origin, xcb_translate_coordinates_reply);
    // A window's own x and y are relative to its parent, so the place comes from translating its
    // corner (0, 0) to the root. A client at (4, 24) in a borderless frame at (100, 50) gives
    // (104, 74). The size leaves out the client's border.
    if (geometry && origin) {
      w.bounds = {origin->dst_x, origin->dst_y, geometry->width, geometry->height};
    } else {
      w.bounds = w.topLevelBounds;
    }
    // The client list names application windows, not frames, so the lookup uses the client's id.
    w.managed = !w.overrideRedirect && (!managedClients || managedClients->contains(w.client));
  }
  return out;
}

// The result points into the caller's vector: it is valid only while that vector lives and is not
// changed, and it is null when nothing matches.
const ScreenWindow* findWindow(const std::vector<ScreenWindow>& windows, std::uint32_t id) {
  for (const auto& w : windows) {
    if (w.client == id || w.topLevel == id) return &w;
  }
  return nullptr;
}

}  // namespace kovane::native::x11
