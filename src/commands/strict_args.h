#pragma once

// Arguments that are read strictly: from the invocation's text, so that a key written twice inside
// the argument is refused instead of silently taking the last value.

#include <expected>
#include <string>
#include <string_view>

#include "commands/command.h"
#include "settings/json_node.h"

namespace kovane::commands {

using ArgumentTree = settings::json_text::Node;

// The required argument `key` read with `read`: missing gives the command layer's missing-key
// text, a reading fault its invalid-args text.
template <class T>
std::expected<T, Rejection> required_strict(const Call& call, std::string_view key,
                                            std::expected<T, std::string> (*read)(const ArgumentTree&));

// The argument `key` as a tree: from the invocation's text when there is one (of a key given
// twice at the top the last counts, as for every argument), else from the parsed arguments.
std::optional<ArgumentTree> argument_tree(const Call& call, std::string_view key);

template <class T>
std::expected<T, Rejection> required_strict(const Call& call, std::string_view key,
                                            std::expected<T, std::string> (*read)(const ArgumentTree&)) {
  auto tree = argument_tree(call, key);
  if (!tree) return std::unexpected(call.invalid_args(key, call.missing_key_reason(key)));
  auto value = read(*tree);
  if (!value) return std::unexpected(call.invalid_args(key, value.error()));
  return std::move(*value);
}

}  // namespace kovane::commands
