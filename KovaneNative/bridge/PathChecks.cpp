/*
 * Checks file paths before they are used, reporting a malformed path as invalidRequest and a
 * problem on disk as ioError. The error_code overloads turn file system failures into results
 * rather than exceptions. Each check describes the disk only at the moment of the call.
 */
#include "bridge/PathChecks.h"

#include <system_error>

namespace kovane::native {

NativeResult<std::filesystem::path> validatedFileURL(std::string_view path, std::string_view name) {
  // An embedded NUL is refused because system calls would end the path there.
  bool usable = !path.empty() && path.front() == '/' && path.find('\0') == std::string_view::npos;
  // A ".." component would let a caller step out of the folder it named; refuse it outright.
  for (const auto& part : std::filesystem::path(path)) {
    // Compares whole components, so "/a/../b" is refused but "/a..b" is accepted.
    if (part == "..") usable = false;
  }
  if (!usable) return fail(ErrorCode::invalidRequest, std::string(name) + " must be an absolute POSIX path");
  return std::filesystem::path(path);
}

NativeStatus ensureFileExists(const std::filesystem::path& url) {
  std::error_code ec;
  const auto status = std::filesystem::status(url, ec);
  // status follows symbolic links, so a link to a regular file passes; a directory gets the same
  // message as an absent file.
  if (ec || !std::filesystem::exists(status) || std::filesystem::is_directory(status)) {
    return fail(ErrorCode::ioError, "File does not exist");
  }
  return {};
}

NativeStatus validateOutputURL(const std::filesystem::path& url) {
  std::error_code ec;
  const auto parent = url.parent_path();
  if (!std::filesystem::is_directory(parent, ec)) return fail(ErrorCode::ioError, "Output directory does not exist");
  // symlink_status does not follow links, so even a dangling link counts as an existing output.
  const auto status = std::filesystem::symlink_status(url, ec);
  if (!ec && std::filesystem::exists(status)) return fail(ErrorCode::ioError, "Output file already exists");
  return {};
}

NativeResult<std::filesystem::path> requireExistingFile(std::string_view path, std::string_view name) {
  auto url = validatedFileURL(path, name);
  if (!url) return std::unexpected(url.error());
  std::error_code ec;
  // Accepts a directory too, unlike ensureFileExists.
  if (!std::filesystem::exists(*url, ec)) return fail(ErrorCode::ioError, "File does not exist");
  return url;
}

NativeStatus requireOutputDirectory(const std::filesystem::path& url) {
  std::error_code ec;
  if (!std::filesystem::is_directory(url.parent_path(), ec)) {
    return fail(ErrorCode::ioError, "Output directory does not exist");
  }
  return {};
}

std::uint64_t fileSize(const std::filesystem::path& url) {
  std::error_code ec;
  const auto size = std::filesystem::file_size(url, ec);
  // A failed query also gives 0, so callers cannot tell it from an empty file.
  return ec ? 0 : static_cast<std::uint64_t>(size);
}

}  // namespace kovane::native
