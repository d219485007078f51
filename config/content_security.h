#pragma once

// Content security policy texts: reading a policy into its directives and adding the script and
// style hashes of a page to it.

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kovane::config {

enum class CspHashKind { Script, Style };

// One source expression of a page's hash list: "'sha256-<base64>'".
struct CspHash {
  CspHashKind kind = CspHashKind::Script;
  std::string_view source;
};

struct CspDirective {
  std::string name;
  std::vector<std::string> sources;

  bool operator==(const CspDirective&) const = default;
};

// Splits a policy at ";" and each directive at blanks; empty directives are dropped.
std::vector<CspDirective> parse_csp(std::string_view policy);
std::string format_csp(std::span<const CspDirective> directives);

// Appends script hashes to script-src and style hashes to style-src, after their existing
// sources; a directive that is missing is not created (default-src then governs).
std::string csp_with_hashes(std::string_view policy, std::span<const CspHash> hashes);

}  // namespace kovane::config
