#pragma once

#include <string_view>

namespace kovane::shell {

// The content type for a file name by its extension (without regard to case);
// "application/octet-stream" for anything unknown.
std::string_view content_type_for(std::string_view file_name);

}  // namespace kovane::shell
