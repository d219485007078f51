#pragma once

// The "recording_id" argument of the media analysis commands, read and checked as an identifier.

#include <expected>
#include <string>

#include "commands/command.h"

namespace kovane::commands {

std::expected<std::string, Rejection> recording_id_arg(const Call& call);

}  // namespace kovane::commands
