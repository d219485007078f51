#pragma once

// The built-in application configuration: window, content security policy, plugin settings,
// product information, the command access-control list and the embedded web assets.

#include <memory>

namespace kovane::config {

struct BuiltinConfig;

// Assembles the configuration; called once, on the start-up thread.
std::unique_ptr<BuiltinConfig> build_context();

}  // namespace kovane::config
