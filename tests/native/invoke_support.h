#pragma once

// Calls the native layer through its C interface, as the host does.

#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "kovane_native.h"

namespace kovane::native::testing {

inline std::string invoke(const char* request) {
  char* reply = kovane_native_invoke(request);
  std::string text = reply == nullptr ? std::string() : std::string(reply);
  kovane_native_free_string(reply);
  return text;
}

inline std::string invoke(std::string_view method, const nlohmann::json& params) {
  const std::string request = nlohmann::json{{"method", method}, {"params", params}}.dump();
  return invoke(request.c_str());
}

// The error message of a failure reply ("" for a success).
inline std::string errorMessage(const std::string& reply) {
  auto parsed = nlohmann::json::parse(reply);
  if (parsed.at("ok").get<bool>()) return "";
  return parsed.at("error").at("message").get<std::string>();
}

}  // namespace kovane::native::testing
