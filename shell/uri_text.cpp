/*
 * Turns request URIs into paths and text into URI components. `app_request_path` cuts the path out
 * with `path_below_origin` first and decodes it afterwards, so an encoded `%3F` stays part of the
 * name instead of starting a query. Decoding runs once: `%2541` becomes `%41`, not `A`.
 */
#include "shell/uri_text.h"

#include <cctype>

#include <fmt/format.h>

namespace kovane::shell {
namespace {

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::optional<std::string> percent_decode(std::string_view text) {
  std::string decoded;
  decoded.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      decoded.push_back(text[i]);
      continue;
    }
    // Both digits must lie inside the text, so `a%4` is refused as malformed rather than read past
    // its end.
    const int high = i + 2 < text.size() ? hex_value(text[i + 1]) : -1;
    const int low = i + 2 < text.size() ? hex_value(text[i + 2]) : -1;
    if (high < 0 || low < 0) return std::nullopt;
    decoded.push_back(static_cast<char>(high * 16 + low));
    i += 2;
  }
  return decoded;
}

std::string percent_encode_component(std::string_view text) {
  constexpr std::string_view kKeep = "-_.!~*'()";
  std::string out;
  for (unsigned char c : text) {
    if (std::isalnum(c) || kKeep.find(static_cast<char>(c)) != std::string_view::npos) {
      out.push_back(static_cast<char>(c));
    } else {
      out += fmt::format("%{:02X}", c);
    }
  }
  return out;
}

std::optional<std::string_view> path_below_origin(std::string_view uri, std::string_view origin) {
  if (!uri.starts_with(origin)) return std::nullopt;
  std::string_view rest = uri.substr(origin.size());
  if (const std::size_t end = rest.find_first_of("?#"); end != std::string_view::npos) rest = rest.substr(0, end);
  if (!rest.empty() && rest.front() != '/') return std::nullopt;
  return rest;
}

std::string app_request_path(std::string_view uri, std::string_view origin) {
  std::string_view path = path_below_origin(uri, origin).value_or("/");
  // A single trailing slash goes, so `/docs/` and `/docs` ask for the same thing; `/` becomes
  // empty and gets its slash back below.
  if (path.ends_with('/')) path.remove_suffix(1);
  std::string decoded = percent_decode(path).value_or(std::string(path));
  if (!decoded.starts_with('/')) decoded.insert(decoded.begin(), '/');
  return decoded;
}

}  // namespace kovane::shell
