/*
 * Answers the page's calls about projects by turning their arguments into database and project
 * operations and the outcomes into JSON results. A handler stops at the first argument it can't
 * read, and errors from the work itself are wrapped in a Rejection. Work on stored projects runs
 * straight through on the app state, while the two exports are awaited on the core. The handlers
 * keep no state of their own between calls and are reached through the table at the end.
 */
#include <array>

#include "commands/prewritten.h"
#include "commands/registry.h"
#include "commands/strict_args.h"
#include "core/events.h"
#include "database/projects.h"
#include "export/export_job_json.h"
#include "export/export_request.h"
#include "projects/document.h"
#include "projects/project.h"
#include "projects/project_export.h"
#include "projects/save.h"

namespace kovane::commands {

// Lets both export handlers read their "request" with call.required, the parser's message becoming
// the refusal. It has to be declared before those handlers use it.
template <>
struct ArgReader<exports::ProjectExportRequest> {
  static std::expected<exports::ProjectExportRequest, std::string> read(const nlohmann::json& value) {
    return exports::parse_project_export_request_value(value);
  }
};

namespace {

// For get_project and delete_project, whose database calls report a missing project as an empty or
// false value and not as an error.
AppError project_not_found() {
  return AppError::make(AppErrorCode::NotFound, "The project could not be found.");
}

runtime::Task<CommandResult> list_projects(Call& call) {
  auto rows = database::load_all_projects(*call.state().db);
  if (!rows) co_return std::unexpected(Rejection(rows.error()));
  std::vector<projects::ProjectSummary> summaries;
  // One summary for each row, in the order the database gave them. Only loading the rows can fail
  // the call.
  for (const auto& row : *rows) summaries.push_back(projects::summarize(call.state(), row));
  co_return prewritten(projects::summaries_text(summaries));
}

runtime::Task<CommandResult> get_project(Call& call) {
  auto id = call.required<std::string>("id");
  if (!id) co_return std::unexpected(id.error());
  if (auto valid = validate_identifier(*id); !valid) co_return std::unexpected(Rejection(valid.error()));
  auto row = database::load_project(*call.state().db, *id);
  if (!row) co_return std::unexpected(Rejection(row.error()));
  // Two layers: the outer result holds a database error, the inner one is empty when no project
  // has the id. Both must be checked before the row is dereferenced twice below.
  if (!*row) co_return std::unexpected(Rejection(project_not_found()));
  auto project = projects::load_project(call.state(), **row);
  if (!project) co_return std::unexpected(Rejection(project.error()));
  co_return prewritten(projects::project_text(*project));
}

runtime::Task<CommandResult> save_project(Call& call) {
  auto id = call.optional<std::string>("id");
  if (!id) co_return std::unexpected(id.error());
  auto title = call.required<std::string>("title");
  if (!title) co_return std::unexpected(title.error());
  // Read through the strict path with its own reader, unlike the title and the id.
  auto document = required_strict(call, "document", &projects::read_project_document);
  if (!document) co_return std::unexpected(document.error());
  // The id and the document are moved out here and must not be read afterwards. The answer is
  // built from the saved project that comes back.
  auto saved = projects::save_project(call.state(), std::move(*id), *title, std::move(*document));
  if (!saved) co_return std::unexpected(Rejection(saved.error()));
  co_return prewritten(projects::project_text(*saved));
}

runtime::Task<CommandResult> delete_project(Call& call) {
  auto id = call.required<std::string>("id");
  if (!id) co_return std::unexpected(id.error());
  if (auto valid = validate_identifier(*id); !valid) co_return std::unexpected(Rejection(valid.error()));
  auto deleted = database::delete_project(*call.state().db, *id);
  if (!deleted) co_return std::unexpected(Rejection(deleted.error()));
  // False means that nothing was deleted. Returning here also keeps the event below from
  // announcing a change that did not happen.
  if (!*deleted) co_return std::unexpected(Rejection(project_not_found()));
  emit_app_event(call.state(), "library://changed", nlohmann::json{{"kind", "projects"}});
  co_return nlohmann::json(nullptr);
}

runtime::Task<CommandResult> projects_using_recording(Call& call) {
  auto id = call.required<std::string>("recording_id");
  if (!id) co_return std::unexpected(id.error());
  if (auto valid = validate_identifier(*id); !valid) co_return std::unexpected(Rejection(valid.error()));
  auto names = database::projects_using_recording(*call.state().db, *id);
  if (!names) co_return std::unexpected(Rejection(names.error()));
  nlohmann::ordered_json list = nlohmann::ordered_json::array();
  // The inner braces form an object, as each pair starts with a string. The ordered type keeps
  // "id" ahead of "title" in the text.
  for (const auto& name : *names) list.push_back({{"id", name.id}, {"title", name.title}});
  // Bytes in a title that are not valid UTF-8 are replaced; the default handler would throw. With
  // no names the text is "[]".
  co_return prewritten(list.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
}

runtime::Task<CommandResult> start_project_export(Call& call) {
  auto request = call.required<exports::ProjectExportRequest>("request");
  if (!request) co_return std::unexpected(request.error());
  auto job = co_await projects::start_export(call.core(), std::move(*request));
  if (!job) co_return std::unexpected(Rejection(job.error()));
  co_return prewritten(exports::export_job_text(*job));
}

runtime::Task<CommandResult> export_project_frame(Call& call) {
  auto request = call.required<exports::ProjectExportRequest>("request");
  if (!request) co_return std::unexpected(request.error());
  auto at = call.required<double>("at_seconds");
  if (!at) co_return std::unexpected(at.error());
  // The time is read before this point, so a call without it is refused before the request is
  // moved into the export.
  auto path = co_await projects::export_frame(call.core(), std::move(*request), *at);
  if (!path) co_return std::unexpected(Rejection(path.error()));
  co_return nlohmann::json(*path);
}

// The count is part of the type and must grow with the table: a row too many does not compile, but
// a count too high would leave an entry with a null handler.
constexpr std::array<CommandEntry, 7> kCommands{{
    {"list_projects", &list_projects},
    {"get_project", &get_project},
    {"save_project", &save_project},
    {"delete_project", &delete_project},
    {"projects_using_recording", &projects_using_recording},
    {"start_project_export", &start_project_export},
    {"export_project_frame", &export_project_frame},
}};

}  // namespace

// Views a constant with static storage, so the span never dangles.
std::span<const CommandEntry> projects_commands() {
  return kCommands;
}

}  // namespace kovane::commands
