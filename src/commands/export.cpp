#include <array>

#include "commands/registry.h"
#include "export/export_request.h"
#include "export/request_checks.h"

namespace kovane::commands {

template <>
struct ArgReader<exports::ExportRequest> {
  static std::expected<exports::ExportRequest, std::string> read(const nlohmann::json& value) {
    return exports::parse_export_request_value(value);
  }
};

namespace {

// The request and its edit document are read and checked first; the export itself is not built
// yet, so a request that passes gets the not-built answer.
runtime::Task<CommandResult> start_export(Call& call) {
  auto request = call.required<exports::ExportRequest>("request");
  if (!request) co_return std::unexpected(request.error());
  auto checked = exports::check_request_edits(call.state(), *request, video::OpenEnd::AtLeastHalfSecondAfterStart);
  if (!checked) co_return std::unexpected(Rejection(checked.error()));
  co_return std::unexpected(not_built_error(call.name()));
}

runtime::Task<CommandResult> export_frame(Call& call) {
  auto request = call.required<exports::ExportRequest>("request");
  if (!request) co_return std::unexpected(request.error());
  auto at = call.required<double>("at_seconds");
  if (!at) co_return std::unexpected(at.error());
  auto checked = exports::check_request_edits(call.state(), *request, video::OpenEnd::AtLeastHalfSecond);
  if (!checked) co_return std::unexpected(Rejection(checked.error()));
  co_return std::unexpected(not_built_error(call.name()));
}

constexpr std::array<CommandEntry, 2> kCommands{{
    {"start_export", &start_export},
    {"export_frame", &export_frame},
}};

}  // namespace

std::span<const CommandEntry> export_commands() {
  return kCommands;
}

}  // namespace kovane::commands
