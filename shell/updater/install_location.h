#pragma once

// Whether the installed program may replace itself. Self-update serves one case only: a copy the
// user installed into a folder the user owns. A copy that runs from its build folder is updated
// by building newer source, one installed for all users (owned by another user, or under the
// system's own folders where packages go) by the way it was installed.

#include <expected>
#include <filesystem>
#include <string>

namespace kovane::shell::updater {

// Nothing when `program` may be replaced, else the reason in a form that completes
// "The update couldn't be installed: …".
std::expected<void, std::string> check_replaceable(const std::filesystem::path& program);

}  // namespace kovane::shell::updater
