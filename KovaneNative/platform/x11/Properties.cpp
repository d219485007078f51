/*
 * Fetches window properties in two steps, a request and a later read, so that a caller can send
 * several requests before waiting for the first. The reply's bytes are copied out with their type
 * and format, and the decoders check the format before they use them. A missing property, a failed
 * request and an unexpected format come out as empty values, not as errors.
 */
#include "platform/x11/Properties.h"

#include <cstring>

#include "platform/x11/Connection.h"
#include "platform/x11/XcbHandles.h"

namespace kovane::native::x11 {

PropertyRequest requestProperty(Connection& connection, xcb_window_t window, xcb_atom_t property,
                                std::uint32_t maxLongs) {
  // Lengths count in 4-byte units, so a maxLongs of 256 reads at most 1024 bytes. The first 0
  // leaves the property in place after the read.
  return {xcb_get_property(connection.raw(), 0, window, property, XCB_GET_PROPERTY_TYPE_ANY, 0, maxLongs)};
}

PropertyValue readProperty(Connection& connection, PropertyRequest request) {
  auto reply = replyOf<xcb_get_property_reply_t>(connection.raw(), request.cookie, xcb_get_property_reply);
  PropertyValue out;
  if (!reply || reply->type == XCB_ATOM_NONE) return out;
  out.type = reply->type;
  out.format = reply->format;
  if (reply->type == XCB_ATOM_STRING) {
    out.textType = TextType::latin1;
  } else if (reply->type == connection.atom("COMPOUND_TEXT")) {
    out.textType = TextType::compoundText;
  }
  const auto* data = static_cast<const std::uint8_t*>(xcb_get_property_value(reply.get()));
  const int length = xcb_get_property_value_length(reply.get());
  if (data != nullptr && length > 0) out.bytes.assign(data, data + length);
  return out;
}

PropertyValue property(Connection& connection, xcb_window_t window, xcb_atom_t atom, std::uint32_t maxLongs) {
  return readProperty(connection, requestProperty(connection, window, atom, maxLongs));
}

std::vector<std::uint32_t> PropertyValue::cardinals() const {
  std::vector<std::uint32_t> out;
  if (format != 32) return out;
  // Format 32 items arrive in the client's byte order and need no swapping; bytes short of a full
  // item are dropped.
  out.resize(bytes.size() / 4);
  if (!out.empty()) std::memcpy(out.data(), bytes.data(), out.size() * 4);
  return out;
}

std::string PropertyValue::text() const {
  if (format != 8) return {};
  std::string_view all(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  return decodeText(all.substr(0, all.find('\0')), textType);
}

// The value is two null-ended strings in a row: "xterm\0XTerm\0" gives instance xterm and class
// XTerm. With no null at all, everything goes to the instance and the class stays empty.
WindowClass windowClassFrom(const PropertyValue& value) {
  WindowClass out;
  if (value.format != 8) return out;
  std::string_view all(reinterpret_cast<const char*>(value.bytes.data()), value.bytes.size());
  const auto nul = all.find('\0');
  out.instance = decodeText(all.substr(0, nul), value.textType);
  if (nul != std::string_view::npos) {
    const auto rest = all.substr(nul + 1);
    out.className = decodeText(rest.substr(0, rest.find('\0')), value.textType);
  }
  return out;
}

}  // namespace kovane::native::x11
