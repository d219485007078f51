#pragma once

// A semantic version (major.minor.patch with optional pre-release and build metadata).

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kovane::config {

struct SemVer {
  std::uint64_t major = 0;
  std::uint64_t minor = 0;
  std::uint64_t patch = 0;
  std::string pre_release;  // dot-separated identifiers, empty for a release
  std::string build;        // ignored by comparisons

  // Strict reading: three numbers without leading zeros, then "-pre" and "+build" if present.
  static std::optional<SemVer> parse(std::string_view text);
  std::string to_string() const;

  // Precedence order: a pre-release sorts before its release; build metadata never counts.
  std::strong_ordering operator<=>(const SemVer& other) const;
  bool operator==(const SemVer& other) const { return (*this <=> other) == std::strong_ordering::equal; }
};

}  // namespace kovane::config
