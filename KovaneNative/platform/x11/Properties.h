#pragma once

// Reading window properties: texts (always valid UTF-8, decoded by their property type), 32-bit
// lists and WM_CLASS.

#include <xcb/xcb.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/x11/TextDecoding.h"

namespace kovane::native::x11 {

class Connection;

// A pending GetProperty; ask for several at once, then read them.
struct PropertyRequest {
  xcb_get_property_cookie_t cookie{};
};

PropertyRequest requestProperty(Connection& connection, xcb_window_t window, xcb_atom_t property,
                                std::uint32_t maxLongs = 1024);
// The property's bytes and format; empty when it is not set.
struct PropertyValue {
  xcb_atom_t type = XCB_ATOM_NONE;
  std::uint8_t format = 0;
  std::vector<std::uint8_t> bytes;
  // How a text of this type is written: STRING is Latin-1, COMPOUND_TEXT ISO 2022, any other type
  // is taken for UTF-8.
  TextType textType = TextType::utf8;

  bool present() const { return type != XCB_ATOM_NONE; }
  std::vector<std::uint32_t> cardinals() const;
  // The text up to the first NUL, as UTF-8.
  std::string text() const;
};
PropertyValue readProperty(Connection& connection, PropertyRequest request);

PropertyValue property(Connection& connection, xcb_window_t window, xcb_atom_t property, std::uint32_t maxLongs = 1024);

// WM_CLASS: the instance and the class name.
struct WindowClass {
  std::string instance;
  std::string className;
};
WindowClass windowClassFrom(const PropertyValue& value);

}  // namespace kovane::native::x11
