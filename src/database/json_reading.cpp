/*
 * Checks that a parsed JSON node has the expected shape and hands back its plain value, or an
 * error text naming what was found and what was expected. The scalar readers test the node's kind
 * before touching the matching member, and the list reader applies read_u32 to its items. Fields
 * keeps a pointer to the node rather than a copy, so the node must outlive it and the pointers it
 * hands out.
 */
#include "database/json_reading.h"

#include <fmt/format.h>

namespace kovane::database::json_reading {
namespace {

std::string invalid_type(const Node& node, std::string_view expected) {
  return fmt::format("invalid type: {}, expected {}", settings::json_text::describe(node), expected);
}

}  // namespace

Read<Fields> Fields::of(const Node& node) {
  if (!node.is_object()) return std::unexpected(invalid_type(node, "a map"));
  // Repeated keys are refused up front because find returns the first match and would silently
  // pass over a later one.
  if (auto repeated = settings::json_text::repeated_key(node)) {
    return std::unexpected(fmt::format("duplicate field `{}`", *repeated));
  }
  return Fields(node);
}

const Node* Fields::find(std::string_view key) const {
  for (const auto& [name, value] : node_->members) {
    if (name == key) return &value;
  }
  return nullptr;
}

Read<const Node*> Fields::required(std::string_view key) const {
  const Node* value = find(key);
  if (!value) return std::unexpected(fmt::format("missing field `{}`", key));
  return value;
}

Read<std::string> read_string(const Node& node) {
  if (!node.is_string()) return std::unexpected(invalid_type(node, "a string"));
  return node.text;
}

Read<bool> read_bool(const Node& node) {
  if (node.kind != Node::Kind::Bool) return std::unexpected(invalid_type(node, "a boolean"));
  return node.boolean;
}

Read<double> read_number(const Node& node) {
  if (!node.is_number()) return std::unexpected(invalid_type(node, "f64"));
  return node.as_double();
}

Read<std::uint32_t> read_u32(const Node& node) {
  constexpr std::uint64_t kMax = 4294967295u;
  if (node.kind == Node::Kind::Uint && node.unsigned_integer <= kMax) {
    return static_cast<std::uint32_t>(node.unsigned_integer);
  }
  // A node of the signed kind is accepted too when its value fits: 7 passes, -1 fails the sign
  // test.
  if (node.kind == Node::Kind::Int && node.integer >= 0 && static_cast<std::uint64_t>(node.integer) <= kMax) {
    return static_cast<std::uint32_t>(node.integer);
  }
  return std::unexpected(invalid_type(node, "u32"));
}

// One bad item fails the whole list: [1, -3] gives the error for -3, not a partial list.
Read<std::vector<std::uint32_t>> read_u32_list(const Node& node) {
  if (node.kind != Node::Kind::Array) return std::unexpected(invalid_type(node, "a sequence"));
  std::vector<std::uint32_t> values;
  values.reserve(node.items.size());
  for (const auto& item : node.items) {
    auto value = read_u32(item);
    if (!value) return std::unexpected(value.error());
    values.push_back(*value);
  }
  return values;
}

Read<std::size_t> read_word(const Node& node, std::span<const std::string_view> names) {
  const std::string* word = nullptr;
  if (node.is_string()) {
    word = &node.text;
  } else if (node.is_object() && node.members.size() == 1 && node.members.front().second.is_null()) {
    word = &node.members.front().first;
  } else {
    return std::unexpected(invalid_type(node, "string or map"));
  }
  // The match is exact and its position is the result, which read_enum casts to the enum.
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (names[i] == *word) return i;
  }
  return std::unexpected(fmt::format("unknown variant `{}`", *word));
}

}  // namespace kovane::database::json_reading
