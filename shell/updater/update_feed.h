#pragma once

// The update feed: {"version": semantic version, "notes": text or null, "platforms":
// {"linux-x86_64": {"url", "signature"}}}, read strictly for the running platform.

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "config/semver.h"

namespace kovane::shell::updater {

inline constexpr std::size_t kMaxFeedBytes = 64 * 1024;

struct UpdateFeed {
  std::string version;  // as the feed writes it
  config::SemVer semver;
  std::optional<std::string> notes;
  std::string url;
  std::string signature;  // base64 of a minisign signature file
};

// `platform` is the key of the running build ("linux-x86_64"). The error names what is wrong.
std::expected<UpdateFeed, std::string> read_update_feed(std::string_view json, std::string_view platform);

// "linux-" followed by the build's architecture.
std::string platform_key(std::string_view arch);

}  // namespace kovane::shell::updater
