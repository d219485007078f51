#pragma once

#include <string>

namespace kovane {

// A random version-4 UUID as lower-case hyphenated text of 36 characters.
std::string new_uuid_v4();

}  // namespace kovane
