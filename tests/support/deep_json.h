#pragma once

// JSON texts nested far deeper than any reader accepts, as an attacker or a broken page would
// send them.

#include <cstddef>
#include <string>

namespace kovane::testing {

// `levels` arrays ("[[0]]") or objects ({"a":{"a":0}}) inside each other around a 0.
inline std::string nested_json(std::size_t levels, bool objects = false) {
  std::string text;
  text.reserve(levels * 6 + 1);
  for (std::size_t i = 0; i < levels; ++i) text += objects ? R"({"a":)" : "[";
  text += "0";
  for (std::size_t i = 0; i < levels; ++i) text += objects ? '}' : ']';
  return text;
}

// The depths every reader is tried with: just past the limit, and deep enough to overflow the
// stack of anything that walks it recursively.
inline constexpr std::size_t kDeepLevels[] = {200, 100000};

}  // namespace kovane::testing
