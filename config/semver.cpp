/*
 * Reads version text into its parts, writes it back and orders two versions. Parsing cuts the
 * build part off first, then the pre-release, checks the identifiers of each, and reads what
 * remains as three numbers; a failure at any step yields nullopt. Ordering compares the numbers
 * first and looks at the pre-release texts when all three are equal. That last comparison counts
 * on the identifier rules parsing enforces.
 */
#include "config/semver.h"

#include <algorithm>
#include <charconv>
#include <vector>

namespace kovane::config {
namespace {

bool is_digit(char c) {
  return c >= '0' && c <= '9';
}

bool is_identifier_char(char c) {
  return is_digit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
}

bool all_digits(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), is_digit);
}

// Refuses an empty text, a sign and "01" but takes "0"; a value past 64 bits fails in from_chars
// and gives nullopt as well.
std::optional<std::uint64_t> read_number(std::string_view s) {
  if (!all_digits(s) || (s.size() > 1 && s.front() == '0')) return std::nullopt;
  std::uint64_t value = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
  if (ec != std::errc{} || end != s.data() + s.size()) return std::nullopt;
  return value;
}

// Yields at least one part: an empty text gives one empty part and "1..2" an empty middle one,
// which callers refuse. The views point into the caller's text.
std::vector<std::string_view> split_dots(std::string_view s) {
  std::vector<std::string_view> parts;
  while (true) {
    auto dot = s.find('.');
    parts.push_back(s.substr(0, dot));
    if (dot == std::string_view::npos) break;
    s.remove_prefix(dot + 1);
  }
  return parts;
}

// Numeric pre-release identifiers may not have leading zeros; every identifier is non-empty.
bool valid_identifiers(std::string_view s, bool numeric_rule) {
  for (auto part : split_dots(s)) {
    if (part.empty() || !std::all_of(part.begin(), part.end(), is_identifier_char)) return false;
    if (numeric_rule && all_digits(part) && part.size() > 1 && part.front() == '0') return false;
  }
  return true;
}

std::strong_ordering compare_pre_release(std::string_view a, std::string_view b) {
  // With one side empty the sizes are compared in reverse: "" against "rc.1" gives 4 <=> 0,
  // greater. Two empty texts are equal.
  if (a.empty() || b.empty()) return b.size() <=> a.size();  // the release sorts after its pre-releases
  auto pa = split_dots(a);
  auto pb = split_dots(b);
  for (std::size_t i = 0; i < pa.size() && i < pb.size(); ++i) {
    bool na = all_digits(pa[i]);
    bool nb = all_digits(pb[i]);
    std::strong_ordering order = std::strong_ordering::equal;
    if (na && nb) {
      // Without leading zeros the longer number is the larger, so "10" beats "9" with no
      // conversion that could overflow.
      order = pa[i].size() != pb[i].size() ? pa[i].size() <=> pb[i].size() : pa[i].compare(pb[i]) <=> 0;
    } else if (na != nb) {
      // A numeric identifier sorts below one with letters or hyphens.
      order = na ? std::strong_ordering::less : std::strong_ordering::greater;
    } else {
      order = pa[i].compare(pb[i]) <=> 0;
    }
    if (order != 0) return order;
  }
  // When the shared identifiers match, the longer list is greater: "alpha" < "alpha.1".
  return pa.size() <=> pb.size();
}

}  // namespace

std::optional<SemVer> SemVer::parse(std::string_view text) {
  SemVer v;
  // The build part goes first because it may hold hyphens: in "1.0.0+a-b" the dash must not start
  // a pre-release.
  if (auto plus = text.find('+'); plus != std::string_view::npos) {
    auto build = text.substr(plus + 1);
    if (!valid_identifiers(build, false)) return std::nullopt;
    v.build = build;
    text = text.substr(0, plus);
  }
  if (auto dash = text.find('-'); dash != std::string_view::npos) {
    auto pre = text.substr(dash + 1);
    if (!valid_identifiers(pre, true)) return std::nullopt;
    v.pre_release = pre;
    text = text.substr(0, dash);
  }
  auto core = split_dots(text);
  if (core.size() != 3) return std::nullopt;
  auto major = read_number(core[0]);
  auto minor = read_number(core[1]);
  auto patch = read_number(core[2]);
  if (!major || !minor || !patch) return std::nullopt;
  v.major = *major;
  v.minor = *minor;
  v.patch = *patch;
  return v;
}

std::string SemVer::to_string() const {
  std::string s = std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(patch);
  if (!pre_release.empty()) s += "-" + pre_release;
  if (!build.empty()) s += "+" + build;
  return s;
}

std::strong_ordering SemVer::operator<=>(const SemVer& other) const {
  if (auto c = major <=> other.major; c != 0) return c;
  if (auto c = minor <=> other.minor; c != 0) return c;
  if (auto c = patch <=> other.patch; c != 0) return c;
  return compare_pre_release(pre_release, other.pre_release);
}

}  // namespace kovane::config
