/*
 * Turns the feed's JSON text into an UpdateFeed for one platform, stopping at the first thing that
 * is wrong. The version is read both as text and as a comparable value, then the notes, then the
 * platform's own entry. The signature stays in base64 here and is decoded when the update is
 * staged.
 */
#include "shell/updater/update_feed.h"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "shell/bounded_json.h"

namespace kovane::shell::updater {
namespace {

// Missing, not text and empty all give the same error, which ends with `where`: "version" and
// "text" give: the update feed has no "version" text. The type is tested first because get_ref
// throws on another type.
std::expected<std::string, std::string> text_field(const nlohmann::json& object, const char* key,
                                                   std::string_view where) {
  auto found = object.find(key);
  if (found == object.end() || !found->is_string() || found->get_ref<const std::string&>().empty()) {
    return std::unexpected(fmt::format("the update feed has no \"{}\" {}", key, where));
  }
  return found->get<std::string>();
}

}  // namespace

std::string platform_key(std::string_view arch) {
  return fmt::format("linux-{}", arch);
}

std::expected<UpdateFeed, std::string> read_update_feed(std::string_view json, std::string_view platform) {
  // A failed parse becomes JSON null, so it takes the same error path as a list or a number.
  const auto feed = parse_bounded_json(json).value_or(nullptr);
  if (!feed.is_object()) return std::unexpected(std::string("the update feed is not JSON"));

  UpdateFeed out;
  auto version = text_field(feed, "version", "text");
  if (!version) return std::unexpected(version.error());
  auto semver = config::SemVer::parse(*version);
  if (!semver) return std::unexpected(fmt::format("the update feed's version \"{}\" is not a version", *version));
  out.version = std::move(*version);
  out.semver = std::move(*semver);

  // Missing or null notes leave `out.notes` unset, while an empty text is kept as a present value.
  if (auto notes = feed.find("notes"); notes != feed.end() && !notes->is_null()) {
    if (!notes->is_string()) return std::unexpected(std::string("the update feed's notes are not text"));
    out.notes = notes->get<std::string>();
  }

  auto platforms = feed.find("platforms");
  if (platforms == feed.end() || !platforms->is_object()) {
    return std::unexpected(std::string("the update feed lists no platforms"));
  }
  // Entries of other platforms are not looked at, so a mistake in one of them does not stop this
  // platform's update.
  auto entry = platforms->find(std::string(platform));
  if (entry == platforms->end() || !entry->is_object()) {
    return std::unexpected(fmt::format("the update feed has no package for {}", platform));
  }
  const std::string where = fmt::format("for {}", platform);
  auto url = text_field(*entry, "url", where);
  if (!url) return std::unexpected(url.error());
  auto signature = text_field(*entry, "signature", where);
  if (!signature) return std::unexpected(signature.error());
  out.url = std::move(*url);
  out.signature = std::move(*signature);
  return out;
}

}  // namespace kovane::shell::updater
