#pragma once

// HTTP for the updater (libcurl): https with the certificate checked, redirects followed only to
// https, plain http only to this computer (127.0.0.1 and ::1); hard caps on size and time.
//
// Threads: each call is a blocking transfer on the calling thread (the host's blocking pool).

#include <chrono>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

namespace kovane::shell::updater {

struct FetchLimits {
  std::chrono::milliseconds connect{10'000};
  // The whole transfer; zero for none (a download is bounded by its speed instead).
  std::chrono::milliseconds total{30'000};
  // Dropped when slower than `low_speed_bytes` a second for `low_speed_time`.
  std::uint32_t low_speed_bytes = 1024;
  std::chrono::seconds low_speed_time{30};
  std::uint64_t max_bytes = 64 * 1024;
};

// Why a URL may not be fetched, or nothing when it may.
std::expected<void, std::string> check_fetchable(std::string_view url);

// The body of a successful answer; the error is curl's reason or the cap that was hit.
std::expected<std::string, std::string> fetch_text(const std::string& url, const FetchLimits& limits);

// Writes the body of a successful answer to `fd` as it arrives.
std::expected<void, std::string> download_to(const std::string& url, int fd, const FetchLimits& limits);

}  // namespace kovane::shell::updater
