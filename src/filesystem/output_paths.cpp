#include "filesystem/output_paths.h"

#include <algorithm>
#include <cstdint>
#include <string>

#include <fmt/format.h>

#include "core/unicode_text.h"
#include "logging/log.h"

namespace kovane::filesystem {
namespace {

constexpr std::string_view kTarget = "kovane_capture_lib::filesystem";
constexpr std::size_t kMaxNameBytes = 255;
constexpr std::size_t kMaxCounterDigits = 20;  // the decimal digits of the largest 64-bit counter

// Something is already at the path: a file, a folder, or a link (even a dangling one, which a
// later write would otherwise follow out of the folder).
bool occupied(const std::filesystem::path& candidate) {
  std::error_code ec;
  if (std::filesystem::exists(std::filesystem::status(candidate, ec))) return true;
  return std::filesystem::exists(std::filesystem::symlink_status(candidate, ec));
}

// Cuts a stem on a character boundary so that "{stem} {n}.{ext}" fits one file name for any n.
std::string_view fitted_stem(std::string_view stem, std::string_view ext) {
  const std::size_t suffix = 1 + kMaxCounterDigits + 1 + ext.size();
  if (suffix >= kMaxNameBytes) return stem;
  return text::utf8_prefix(stem, kMaxNameBytes - suffix);
}

}  // namespace

AppStatus create_output_dir(const std::filesystem::path& dir) {
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  if (!ec && !std::filesystem::is_directory(dir, ec) && !ec) {
    ec = std::make_error_code(std::errc::not_a_directory);
  }
  if (ec) {
    log::warn(kTarget, "could not create output directory: {}", io_kind_description(ec));
    return std::unexpected(AppError{AppErrorCode::InvalidPath, "kovane capture could not create the output folder."});
  }
  return {};
}

bool NameReservations::reserved(const std::filesystem::path& candidate) const {
  return std::any_of(entries_.begin(), entries_.end(), [&](const auto& entry) { return entry.first == candidate; });
}

std::filesystem::path NameReservations::reserve(const std::filesystem::path& dir, std::string_view stem,
                                                std::string_view ext, std::chrono::steady_clock::time_point now,
                                                const NameTaken& taken) {
  std::lock_guard lock(mutex_);
  const std::string_view base = fitted_stem(stem, ext);
  std::filesystem::path candidate = dir / fmt::format("{}.{}", base, ext);
  for (std::uint64_t counter = 2; occupied(candidate) || reserved(candidate) || (taken && taken(candidate));
       ++counter) {
    candidate = dir / fmt::format("{} {}.{}", base, counter, ext);
  }
  // Stale entries go only now, so that during the search an old reservation still counted.
  std::erase_if(entries_, [&](const auto& entry) { return now - entry.second >= kLifetime; });
  entries_.emplace_back(candidate, now);
  return candidate;
}

void NameReservations::release(const std::filesystem::path& path) {
  std::lock_guard lock(mutex_);
  std::erase_if(entries_, [&](const auto& entry) { return entry.first == path; });
}

namespace {

NameReservations& reservations() {
  static NameReservations shared;
  return shared;
}

}  // namespace

std::filesystem::path unique_output_path(const std::filesystem::path& dir, std::string_view stem, std::string_view ext,
                                         const NameTaken& taken) {
  return reservations().reserve(dir, stem, ext, std::chrono::steady_clock::now(), taken);
}

void release_output_path(const std::filesystem::path& path) {
  reservations().release(path);
}

}  // namespace kovane::filesystem
