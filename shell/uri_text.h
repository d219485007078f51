#pragma once

// Small pieces of URI text handling shared by the two URI schemes.

#include <optional>
#include <string>
#include <string_view>

namespace kovane::shell {

// Decodes every "%XX" once; nullopt on a malformed escape.
std::optional<std::string> percent_decode(std::string_view text);

// Encodes as JavaScript's encodeURIComponent does.
std::string percent_encode_component(std::string_view text);

// The path part of `uri` below `origin` ("kovane://localhost"), without query and fragment;
// nullopt when the URI is not of that origin.
std::optional<std::string_view> path_below_origin(std::string_view uri, std::string_view origin);

// The table path an application-origin request asks for: percent-decoded, starting with "/".
// A malformed escape is kept as written (no such file exists, so the page is served).
std::string app_request_path(std::string_view uri, std::string_view origin);

}  // namespace kovane::shell
