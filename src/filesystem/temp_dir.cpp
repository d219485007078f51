#include "filesystem/temp_dir.h"

#include <cerrno>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/unicode_text.h"

namespace kovane::filesystem {

AppResult<std::filesystem::path> make_temp_dir(const std::filesystem::path& parent, std::string_view prefix) {
  // Long names are cut on a character boundary so the folder's name stays within NAME_MAX.
  const std::string name = std::string(text::utf8_prefix(prefix, 200)) + "XXXXXX";
  std::string pattern = (parent / name).string();
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  if (::mkdtemp(buffer.data()) == nullptr) return std::unexpected(app_error_from_errno(errno));
  return std::filesystem::path(buffer.data());
}

}  // namespace kovane::filesystem
