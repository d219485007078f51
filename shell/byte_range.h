#pragma once

// One "Range: bytes=..." request header against a file of known size.

#include <cstdint>
#include <optional>
#include <string_view>
#include <variant>

namespace kovane::shell {

struct WholeFile {
  bool operator==(const WholeFile&) const = default;
};
struct ByteSpan {
  std::uint64_t first = 0;
  std::uint64_t last = 0;  // inclusive
  std::uint64_t length() const { return last - first + 1; }
  bool operator==(const ByteSpan&) const = default;
};
struct Unsatisfiable {
  bool operator==(const Unsatisfiable&) const = default;
};

using RangeAnswer = std::variant<WholeFile, ByteSpan, Unsatisfiable>;

// A missing, malformed or multi-part header is answered with the whole file, as HTTP allows;
// a single range outside the file is unsatisfiable (416).
RangeAnswer answer_range(std::optional<std::string_view> header, std::uint64_t size);

}  // namespace kovane::shell
