#pragma once

// Runs a program once with "--version" and reads the line it prints, within a time limit.

#include <chrono>
#include <expected>
#include <filesystem>
#include <string>

namespace kovane::shell::updater {

// The first line the program prints on its standard output; an error when it cannot be started,
// fails, or has not finished within `limit` (it is then killed).
std::expected<std::string, std::string> probe_version(const std::filesystem::path& program,
                                                      std::chrono::milliseconds limit);

}  // namespace kovane::shell::updater
