#pragma once

// The reader of JSON texts that come from outside the program (the page, links, files, feeds):
// nesting is bounded, so nothing that walks a value afterwards (a copy, a dump, a tree of our
// own) can run out of stack.

#include <cstddef>
#include <expected>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

namespace kovane::shell {

// As deep as arrays and objects may nest; the same limit as the program's other readers.
inline constexpr std::size_t kMaxJsonNesting = 128;

struct JsonRefusal {
  std::string reason;     // the reader's text ("recursion limit exceeded", a syntax error)
  bool too_deep = false;  // the text is JSON as far as it was read, but nests too deep
};

// One JSON value. Nesting deeper than `max_nesting` arrays and objects is refused as soon as the
// reader meets it, before any of it is built.
std::expected<nlohmann::json, JsonRefusal> parse_bounded_json(std::string_view text,
                                                              std::size_t max_nesting = kMaxJsonNesting);

}  // namespace kovane::shell
