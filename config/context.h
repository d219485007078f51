#pragma once

// The built-in application configuration: window, content security policy, plugin settings,
// product information, the command access-control list and the embedded web assets.

#include <memory>
#include <string>
#include <string_view>

namespace kovane::config {

inline constexpr std::string_view kProductName = "kovane capture";

// The program's version, as the configuration and the application status name it.
inline constexpr std::string_view kAppVersion = "0.7.0";

// What `kovane-capture --version` prints (without the line end) for a version text.
inline std::string version_line(std::string_view version) {
  return std::string(kProductName) + " " + std::string(version);
}

struct BuiltinConfig;

// Assembles the configuration; called once, on the start-up thread.
std::unique_ptr<BuiltinConfig> build_context();

}  // namespace kovane::config
