#include <array>

#include "commands/registry.h"
#include "export/export_request.h"

namespace kovane::commands {

template <>
struct ArgReader<exports::ProjectExportRequest> {
  static std::expected<exports::ProjectExportRequest, std::string> read(const nlohmann::json& value) {
    return exports::parse_project_export_request_value(value);
  }
};

namespace {

// The request and every take's edit document are read and checked first; the project export
// itself is not built yet, so a request that passes gets the not-built answer.
runtime::Task<CommandResult> start_project_export(Call& call) {
  auto request = call.required<exports::ProjectExportRequest>("request");
  if (!request) co_return std::unexpected(request.error());
  co_return std::unexpected(not_built_error(call.name()));
}

runtime::Task<CommandResult> export_project_frame(Call& call) {
  auto request = call.required<exports::ProjectExportRequest>("request");
  if (!request) co_return std::unexpected(request.error());
  auto at = call.required<double>("at_seconds");
  if (!at) co_return std::unexpected(at.error());
  co_return std::unexpected(not_built_error(call.name()));
}

constexpr std::array<CommandEntry, 2> kCommands{{
    {"start_project_export", &start_project_export},
    {"export_project_frame", &export_project_frame},
}};

}  // namespace

std::span<const CommandEntry> projects_commands() {
  return kCommands;
}

}  // namespace kovane::commands
