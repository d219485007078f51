/*
 * Builds file names from user text in two ways. Templates get their placeholders filled and then
 * pass through the strict cleaning, which collapses white space and falls back to a fixed name.
 * Titles get a lighter cleaning and take their extension, and if need be their stem, from the
 * source file. Both decode to code points first and share one cap, by characters and then by
 * bytes.
 */
#include "filesystem/file_names.h"

#include <optional>

#include <fmt/format.h>

#include "core/unicode_text.h"

namespace kovane::filesystem {
namespace {

constexpr std::size_t kSanitizedCharacters = 180;
constexpr std::size_t kTitleCharacters = 120;
constexpr std::size_t kMaxNameBytes = 255;

bool is_separator(char32_t c) {
  return c == U'/' || c == U':' || c == U'\\';
}

// Cuts to `characters` characters, then to kMaxStemBytes bytes on a character boundary.
std::string cap_name(std::u32string chars, std::size_t characters) {
  if (chars.size() > characters) chars.resize(characters);
  std::string bytes = text::encode_utf8(chars);
  // The byte limit can bite first: 180 characters of three bytes each make 540 bytes and are cut
  // to 198, which is 66 characters.
  bytes.resize(text::utf8_prefix(bytes, kMaxStemBytes).size());
  return bytes;
}

// The last name of a path the way a file manager shows it: trailing separators ignored, "." and
// ".." name nothing.
std::optional<std::string> last_name(const std::filesystem::path& path) {
  std::string whole = path.string();
  while (whole.size() > 1 && whole.back() == '/') whole.pop_back();
  const auto slash = whole.rfind('/');
  std::string name = slash == std::string::npos ? whole : whole.substr(slash + 1);
  // "/a/b/" gives "b", while "/" leaves an empty name and so gives none.
  if (name.empty() || name == "." || name == "..") return std::nullopt;
  return name;
}

}  // namespace

std::string sanitize_file_name(std::string_view input) {
  std::u32string mapped = text::decode_utf8_lossy(input);
  for (char32_t& c : mapped) {
    if (is_separator(c)) {
      c = U'-';
    } else if (text::is_control(c)) {
      c = U' ';
    }
  }

  // Copies the runs between white space with a single space before each but the first, so "a \t b"
  // becomes "a b".
  std::u32string joined;
  std::size_t pos = 0;
  while (pos < mapped.size()) {
    while (pos < mapped.size() && text::is_white_space(mapped[pos])) ++pos;
    const std::size_t start = pos;
    while (pos < mapped.size() && !text::is_white_space(mapped[pos])) ++pos;
    if (pos > start) {
      if (!joined.empty()) joined.push_back(U' ');
      joined.append(mapped, start, pos - start);
    }
  }

  // Dots and spaces are trimmed together because they can alternate at the ends: ". .name."
  // becomes "name".
  const auto trimmed = [](char32_t c) { return c == U'.' || text::is_white_space(c); };
  std::size_t begin = 0;
  std::size_t end = joined.size();
  while (begin < end && trimmed(joined[begin])) ++begin;
  while (end > begin && trimmed(joined[end - 1])) --end;

  std::string name = cap_name(joined.substr(begin, end - begin), kSanitizedCharacters);
  // Text made only of dots and white space, such as "...", ends up empty here.
  return name.empty() ? std::string("Untitled") : name;
}

std::string file_name_for_title(std::string_view title, const std::filesystem::path& source) {
  const std::optional<std::string> source_name = last_name(source);
  std::optional<std::string> extension;
  std::optional<std::string> stem;
  if (source_name) {
    const auto dot = source_name->rfind('.');
    // A leading dot does not start an extension: ".notes" is all stem, while "a.tar.gz" splits
    // into "a.tar" and "gz".
    if (dot != std::string::npos && dot > 0) {
      extension = source_name->substr(dot + 1);
      stem = source_name->substr(0, dot);
    } else {
      stem = *source_name;
    }
    // Each part that is not valid UTF-8 is dropped by itself: the name then goes without an
    // extension, or a blank title falls back to the fixed default.
    if (extension && !text::is_valid_utf8(*extension)) extension.reset();
    if (!text::is_valid_utf8(*stem)) stem.reset();
  }

  std::u32string cleaned = text::decode_utf8_lossy(title);
  for (char32_t& c : cleaned) {
    if (is_separator(c) || text::is_control(c)) c = U'-';
  }
  std::string base = cap_name(text::trim_white_space(cleaned), kTitleCharacters);
  // The cut can land right after a space, so the ends are trimmed once more.
  base = text::encode_utf8(text::trim_white_space(text::decode_utf8_lossy(base)));

  if (base.empty()) base = stem.value_or("kovane capture");
  if (!extension || extension->empty()) return base;
  // A long extension takes its bytes from the base, so that the whole name still fits.
  if (extension->size() < kMaxNameBytes - 1 && base.size() + 1 + extension->size() > kMaxNameBytes) {
    // With a 100-byte extension the base keeps at most 154 bytes: 154 + 1 + 100 = 255.
    base = std::string(text::utf8_prefix(base, kMaxNameBytes - 1 - extension->size()));
  }
  return base + "." + *extension;
}

namespace {

void replace_all(std::string& text, std::string_view from, std::string_view to) {
  // The search resumes behind the inserted text, so a replacement is not scanned again.
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
}

}  // namespace

std::string render_file_name_template(std::string_view templ, const std::tm& local) {
  std::string text(templ);
  // std::tm counts years from 1900 and months from 0, so 124 and 0 print as 2024-01.
  replace_all(text, "{date}", fmt::format("{:04}-{:02}-{:02}", local.tm_year + 1900, local.tm_mon + 1, local.tm_mday));
  replace_all(text, "{time}", fmt::format("{:02}-{:02}-{:02}", local.tm_hour, local.tm_min, local.tm_sec));
  return sanitize_file_name(text);
}

std::string render_file_name_template(std::string_view templ, std::chrono::system_clock::time_point when) {
  return render_file_name_template(templ, local_time(when));
}

std::tm local_time(std::chrono::system_clock::time_point when) {
  const std::time_t seconds = std::chrono::system_clock::to_time_t(when);
  std::tm local{};
  ::localtime_r(&seconds, &local);
  return local;
}

}  // namespace kovane::filesystem
