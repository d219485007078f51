#pragma once

// What ffprobe says about a media file, as JSON (format and streams); null when it cannot read it.

#include <string>

#include <nlohmann/json.hpp>

#include "native/child_process.h"

namespace kovane::native::testing {

inline nlohmann::json probeMedia(const std::string& path, const std::string& extra = "") {
  const std::string command =
      "ffprobe -v error -print_format json -show_format -show_streams " + extra + " '" + path + "' 2>/dev/null";
  auto parsed = nlohmann::json::parse(shell(command), nullptr, false);
  if (parsed.is_discarded() || !parsed.contains("streams")) return nullptr;
  return parsed;
}

// The duration ffprobe gives the file, in seconds (0 when it gives none).
inline double probedDuration(const nlohmann::json& probe) {
  if (probe.is_null() || !probe["format"].contains("duration")) return 0;
  return std::stod(probe["format"]["duration"].get<std::string>());
}

}  // namespace kovane::native::testing
