/*
 * Looks up one command argument as a tree, from the invocation's text when that parses to an
 * object, otherwise from the parsed arguments.
 */
#include "commands/strict_args.h"

namespace kovane::commands {

std::optional<ArgumentTree> argument_tree(const Call& call, std::string_view key) {
  if (!call.args_text().empty()) {
    if (auto whole = settings::json_text::parse(call.args_text()); whole && whole->is_object()) {
      const ArgumentTree* found = nullptr;
      for (const auto& [name, value] : whole->members) {
        if (name == key) found = &value;
      }
      // Once the text has parsed to an object its answer is final: a key missing there is not
      // sought in call.args().
      if (!found) return std::nullopt;
      return *found;
    }
  }
  auto found = call.args().find(key);
  if (found == call.args().end()) return std::nullopt;
  return settings::json_text::from_json(*found);
}

}  // namespace kovane::commands
