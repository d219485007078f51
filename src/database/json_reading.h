#pragma once

// Small strict readers over the JSON tree of the settings reader, shared by the readers of the
// library's JSON columns. Every error is a short text; callers of these readers drop values
// that cannot be read rather than show the text.

#include <array>
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "settings/json_node.h"

namespace kovane::database::json_reading {

using settings::json_text::Node;

template <class T>
using Read = std::expected<T, std::string>;

// Parses a whole text; anything after the value but white space is an error.
inline Read<Node> parse_text(std::string_view text) {
  return settings::json_text::parse(text);
}

// The members of an object, which must hold each key at most once.
class Fields {
 public:
  static Read<Fields> of(const Node& node);
  // nullptr when absent.
  const Node* find(std::string_view key) const;
  Read<const Node*> required(std::string_view key) const;

 private:
  explicit Fields(const Node& node) : node_(&node) {}
  const Node* node_;
};

Read<std::string> read_string(const Node& node);
Read<bool> read_bool(const Node& node);
// Any JSON number.
Read<double> read_number(const Node& node);
// A JSON integer in 0 to 4294967295.
Read<std::uint32_t> read_u32(const Node& node);
Read<std::vector<std::uint32_t>> read_u32_list(const Node& node);

// A word of `names` (indexed by value), or an object whose single key is such a word and whose
// value is null.
Read<std::size_t> read_word(const Node& node, std::span<const std::string_view> names);

template <class E, std::size_t N>
Read<E> read_enum(const Node& node, const std::array<std::string_view, N>& names) {
  auto index = read_word(node, names);
  if (!index) return std::unexpected(index.error());
  return static_cast<E>(*index);
}

}  // namespace kovane::database::json_reading
