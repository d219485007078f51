#pragma once

// The built-in application configuration: window, content security policy, plugin settings,
// product information, the command access-control list and the embedded web assets.

#include <memory>
#include <string_view>

namespace kovane::config {

// The program's version, as the configuration and the application status name it.
inline constexpr std::string_view kAppVersion = "0.7.0";

struct BuiltinConfig;

// Assembles the configuration; called once, on the start-up thread.
std::unique_ptr<BuiltinConfig> build_context();

}  // namespace kovane::config
