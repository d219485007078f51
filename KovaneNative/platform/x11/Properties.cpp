#include "platform/x11/Properties.h"

#include <cstring>

#include "platform/x11/Connection.h"
#include "platform/x11/XcbHandles.h"

namespace kovane::native::x11 {

PropertyRequest requestProperty(Connection& connection, xcb_window_t window, xcb_atom_t property,
                                std::uint32_t maxLongs) {
  return {xcb_get_property(connection.raw(), 0, window, property, XCB_GET_PROPERTY_TYPE_ANY, 0, maxLongs)};
}

PropertyValue readProperty(Connection& connection, PropertyRequest request) {
  auto reply = replyOf<xcb_get_property_reply_t>(connection.raw(), request.cookie, xcb_get_property_reply);
  PropertyValue out;
  if (!reply || reply->type == XCB_ATOM_NONE) return out;
  out.type = reply->type;
  out.format = reply->format;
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
  out.resize(bytes.size() / 4);
  if (!out.empty()) std::memcpy(out.data(), bytes.data(), out.size() * 4);
  return out;
}

std::string PropertyValue::text() const {
  if (format != 8) return {};
  std::string out(bytes.begin(), bytes.end());
  if (auto nul = out.find('\0'); nul != std::string::npos) out.resize(nul);
  return out;
}

WindowClass windowClassFrom(const PropertyValue& value) {
  WindowClass out;
  if (value.format != 8) return out;
  std::string all(value.bytes.begin(), value.bytes.end());
  const auto nul = all.find('\0');
  out.instance = all.substr(0, nul);
  if (nul != std::string::npos) {
    out.className = all.substr(nul + 1);
    if (auto end = out.className.find('\0'); end != std::string::npos) out.className.resize(end);
  }
  return out;
}

}  // namespace kovane::native::x11
