#pragma once

// The desktop's own Videos and Pictures folders (the XDG user directories).

#include <optional>
#include <string>
#include <string_view>

namespace kovane::shell {

enum class UserFolder { Videos, Pictures };

// The folder the user's desktop names for `kind`, when it names one for the home folder `home`.
std::optional<std::string> user_folder(UserFolder kind, std::string_view home);

}  // namespace kovane::shell
