/*
 * Reads the required recording_id argument, hands a read error on unchanged and turns a failed
 * identifier check into a Rejection.
 */
#include "commands/recording_arg.h"

namespace kovane::commands {

std::expected<std::string, Rejection> recording_id_arg(const Call& call) {
  auto id = call.required<std::string>("recording_id");
  if (!id) return std::unexpected(id.error());
  if (auto valid = validate_identifier(*id); !valid) return std::unexpected(Rejection(valid.error()));
  return std::move(*id);
}

}  // namespace kovane::commands
