#pragma once

// The checks every native method that reads or writes a file runs on its paths, in this order:
// all paths through validatedFileURL (inputs before outputs), the input through
// ensureFileExists, and, where nothing may be overwritten, the output through validateOutputURL.

#include <cstdint>
#include <filesystem>
#include <string_view>

#include "bridge/NativeError.h"

namespace kovane::native {

// An absolute path with no NUL and no ".." component, as a path value; otherwise InvalidRequest
// "<name> must be an absolute POSIX path" (name is the parameter's JSON key, dotted when nested).
NativeResult<std::filesystem::path> validatedFileURL(std::string_view path, std::string_view name);

// IoError "File does not exist" when nothing is there or it is a directory.
NativeStatus ensureFileExists(const std::filesystem::path& url);

// IoError "Output directory does not exist" when the parent is missing or not a directory;
// IoError "Output file already exists" when anything is at the path.
NativeStatus validateOutputURL(const std::filesystem::path& url);

// A validated path at which something, a file or a folder, exists; IoError "File does not exist".
NativeResult<std::filesystem::path> requireExistingFile(std::string_view path, std::string_view name = "path");

// IoError "Output directory does not exist" unless the output's folder exists; a file already at
// the output is allowed (it is replaced).
NativeStatus requireOutputDirectory(const std::filesystem::path& url);

// The file's size in bytes; 0 when it cannot be read.
std::uint64_t fileSize(const std::filesystem::path& url);

}  // namespace kovane::native
