// The video editor's unsaved edits, kept in the library with their recording.

#include <nlohmann/json.hpp>

#include "commands/library_handlers.h"
#include "core/core.h"
#include "database/annotations.h"
#include "shell/bounded_json.h"

namespace kovane::commands::library {
namespace {

struct DraftTarget {
  std::string recording_id;
  std::string key;
};

// A recording's own edit is kept under its id; a project's take under the project's and the take's.
std::expected<DraftTarget, Rejection> draft_target(const Call& call) {
  auto recording = call.required<std::string>("recording_id");
  if (!recording) return std::unexpected(recording.error());
  auto project = call.optional<std::string>("project_id");
  if (!project) return std::unexpected(project.error());
  auto clip = call.optional<std::string>("clip_id");
  if (!clip) return std::unexpected(clip.error());
  for (const auto* id :
       {&*recording, project->has_value() ? &**project : nullptr, clip->has_value() ? &**clip : nullptr}) {
    if (!id) continue;
    if (auto valid = validate_identifier(*id); !valid) return std::unexpected(Rejection(valid.error()));
  }
  DraftTarget target{*recording, *recording};
  if (*project && *clip) target.key = **project + "." + **clip;
  return target;
}

}  // namespace

runtime::Task<CommandResult> get_edit_draft(Call& call) {
  auto target = draft_target(call);
  if (!target) co_return std::unexpected(target.error());
  auto stored = database::edit_draft(*call.state().db, target->key);
  if (!stored) co_return std::unexpected(stored.error());
  if (!*stored) co_return nlohmann::json(nullptr);
  // A draft that no longer reads as JSON is handed over as empty text, which the page reports and drops.
  auto parsed = shell::parse_bounded_json(**stored);
  co_return parsed ? std::move(*parsed) : nlohmann::json("");
}

runtime::Task<CommandResult> save_edit_draft(Call& call) {
  auto target = draft_target(call);
  if (!target) co_return std::unexpected(target.error());
  auto draft = call.optional<nlohmann::json>("draft");
  if (!draft) co_return std::unexpected(draft.error());
  std::optional<std::string> text;
  if (*draft) text = (*draft)->dump();
  auto saved = database::replace_edit_draft(*call.state().db, target->key, target->recording_id,
                                            text ? std::optional<std::string_view>(*text) : std::nullopt);
  if (!saved) co_return std::unexpected(saved.error());
  co_return nlohmann::json(nullptr);
}

}  // namespace kovane::commands::library
