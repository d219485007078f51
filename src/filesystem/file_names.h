#pragma once

// The application's naming rules: how a user's title becomes a file name.

#include <chrono>
#include <cstddef>
#include <ctime>
#include <filesystem>
#include <string>
#include <string_view>

namespace kovane::filesystem {

// A file name may hold 255 bytes; a stem keeps at most this many so that " N.ext" still fits.
inline constexpr std::size_t kMaxStemBytes = 200;

// For recording, screenshot, preset and export names built from user text or templates:
// separators become "-", control characters and runs of white space one space, dots and white
// space go from both ends, at most 180 characters (and kMaxStemBytes bytes); never empty.
std::string sanitize_file_name(std::string_view text);

// For the save-as panels: the title cleaned and cut to 120 characters (kMaxStemBytes bytes, and
// never past a 255-byte name with the extension), with the source file's extension; a blank
// title falls back to the source file's own stem.
std::string file_name_for_title(std::string_view title, const std::filesystem::path& source);

// A title from a naming template: every "{date}" becomes the local date "%Y-%m-%d", every
// "{time}" the local time "%H-%M-%S", other braces stay; the result is sanitize_file_name'd.
std::string render_file_name_template(std::string_view templ, const std::tm& local);
std::string render_file_name_template(std::string_view templ, std::chrono::system_clock::time_point when);

// The local calendar time of an instant.
std::tm local_time(std::chrono::system_clock::time_point when);

}  // namespace kovane::filesystem
