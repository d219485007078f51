#pragma once

// The user's preferred languages as the desktop lists them (GLib reads LANGUAGE, LC_ALL,
// LC_MESSAGES and LANG), most preferred first, as BCP 47 ids.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kovane::native {

// "de_DE.UTF-8" and "de_DE@euro" become "de-DE"; "C" and "POSIX" are no language.
std::optional<std::string> bcpFromLocaleName(std::string_view name);

std::vector<std::string> preferredLanguages();

}  // namespace kovane::native
