/*
 * Parses a policy into directives, adds hashes to the script and style ones, and writes the result
 * back as text. Because the whole policy is rebuilt, its spacing comes out normalised, while
 * directives and sources keep their order.
 */
#include "config/content_security.h"

#include <optional>

namespace kovane::config {
namespace {

bool is_blank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}

std::vector<std::string> split_blanks(std::string_view s) {
  std::vector<std::string> words;
  std::size_t i = 0;
  while (i < s.size()) {
    while (i < s.size() && is_blank(s[i])) ++i;
    std::size_t start = i;
    while (i < s.size() && !is_blank(s[i])) ++i;
    // Trailing blanks leave an empty range here, which must not become a word.
    if (i > start) words.emplace_back(s.substr(start, i - start));
  }
  return words;
}

}  // namespace

std::vector<CspDirective> parse_csp(std::string_view policy) {
  std::vector<CspDirective> directives;
  while (!policy.empty()) {
    auto semi = policy.find(';');
    // Without a semicolon, find gives npos and substr takes the rest of the text. "a b;; c" yields
    // a with source b, then c; the empty middle part is skipped.
    auto words = split_blanks(policy.substr(0, semi));
    if (!words.empty()) {
      CspDirective d{std::move(words.front()), {}};
      d.sources.assign(std::make_move_iterator(words.begin() + 1), std::make_move_iterator(words.end()));
      directives.push_back(std::move(d));
    }
    if (semi == std::string_view::npos) break;
    policy.remove_prefix(semi + 1);
  }
  return directives;
}

std::string format_csp(std::span<const CspDirective> directives) {
  std::string text;
  for (const auto& d : directives) {
    if (!text.empty()) text += "; ";
    text += d.name;
    for (const auto& s : d.sources) text += " " + s;
  }
  return text;
}

std::string csp_with_hashes(std::string_view policy, std::span<const CspHash> hashes) {
  auto directives = parse_csp(policy);
  for (auto& d : directives) {
    // Names are compared exactly and in lower case; any other directive passes through unchanged.
    std::optional<CspHashKind> kind;
    if (d.name == "script-src") kind = CspHashKind::Script;
    if (d.name == "style-src") kind = CspHashKind::Style;
    if (!kind) continue;
    for (const auto& h : hashes) {
      if (h.kind == *kind) d.sources.emplace_back(h.source);
    }
  }
  return format_csp(directives);
}

}  // namespace kovane::config
