/*
 * Turns links delivered by the shell into capture actions. An event's payload is read as a JSON
 * array, each entry goes through libcurl's URL parser, and the first link is matched against a
 * fixed table of routes. A setting decides whether links may choose an action; while it is off, a
 * link just opens the app. A malformed payload or a missing core state ends in a log line without
 * an action.
 */
#include "platform/url_scheme.h"

#include <array>
#include <memory>

#include <curl/curl.h>
#include <nlohmann/json.hpp>

#include "lib/state.h"
#include "logging/log.h"
#include "settings/settings_store.h"
#include "shell/bounded_json.h"

namespace kovane::url_scheme {
namespace {

constexpr std::string_view kTarget = "kovane_capture_lib::platform::url_scheme";
constexpr std::string_view kPrefix = "kovane-capture://";
constexpr std::size_t kLoggedCharacters = 120;

using actions::Action;

struct Route {
  std::string_view path;
  Action action;
};

// Paths must be in lower case without a trailing slash, because action_for_link brings the link
// into that form before an exact comparison.
constexpr std::array<Route, 13> kRoutes{{
    {"screenshot/area", Action::ScreenshotArea},
    {"screenshot/window", Action::ScreenshotWindow},
    {"screenshot/full", Action::Screenshot},
    {"screenshot/scroll", Action::ScreenshotScroll},
    {"record/toggle", Action::ToggleRecording},
    {"record/area", Action::RecordArea},
    {"record/window", Action::RecordWindow},
    {"record/stop", Action::Stop},
    {"record/pause", Action::Pause},
    {"record/resume", Action::Resume},
    {"open/recordings", Action::OpenRecordings},
    {"open/settings", Action::OpenSettings},
    {"open/app", Action::OpenApp},
}};

char ascii_lower(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// The first characters of a link for log lines, cut on a UTF-8 character boundary.
std::string_view shortened(std::string_view link) {
  std::size_t characters = 0;
  for (std::size_t i = 0; i < link.size(); ++i) {
    const bool continuation = (static_cast<unsigned char>(link[i]) & 0xC0) == 0x80;
    // The count is compared before it is raised, so the cut falls where character 121 begins and a
    // link of exactly 120 characters comes back whole. Continuation bytes are not counted, so a
    // two-byte "é" is one character.
    if (!continuation && characters++ == kLoggedCharacters) return link.substr(0, i);
  }
  return link;
}

struct UrlDeleter {
  void operator()(CURLU* url) const { curl_url_cleanup(url); }
};
struct CurlTextDeleter {
  void operator()(char* text) const { curl_free(text); }
};

// The URL's text form after parsing, or none when it is not a valid URL of any scheme.
std::optional<std::string> parse_url(const std::string& text) {
  std::unique_ptr<CURLU, UrlDeleter> url(curl_url());
  if (!url) return std::nullopt;
  // Without CURLU_NON_SUPPORT_SCHEME libcurl would refuse the app's own scheme. CURLU_NO_AUTHORITY
  // also admits links with an empty host part.
  constexpr unsigned kFlags = CURLU_NON_SUPPORT_SCHEME | CURLU_NO_AUTHORITY | CURLU_URLENCODE;
  if (curl_url_set(url.get(), CURLUPART_URL, text.c_str(), kFlags) != CURLUE_OK) return std::nullopt;
  char* raw = nullptr;
  if (curl_url_get(url.get(), CURLUPART_URL, &raw, 0) != CURLUE_OK) return std::nullopt;
  // libcurl allocated the text, so curl_free must release it; the result is copied out before that
  // happens.
  std::unique_ptr<char, CurlTextDeleter> out(raw);
  return std::string(out.get());
}

}  // namespace

std::optional<actions::Action> action_for_link(std::string_view link) {
  // The prefix alone names no route, and this check also keeps the loop below within the link.
  if (link.size() <= kPrefix.size()) return std::nullopt;
  for (std::size_t i = 0; i < kPrefix.size(); ++i) {
    if (ascii_lower(link[i]) != kPrefix[i]) return std::nullopt;
  }
  std::string rest(link.substr(kPrefix.size()));
  for (char& c : rest) c = ascii_lower(c);
  if (rest.ends_with('/')) rest.pop_back();
  for (const auto& route : kRoutes) {
    if (route.path == rest) return route.action;
  }
  return std::nullopt;
}

// One bad entry rejects the whole event. The error is the text to name in the log: the entry
// itself, or the entire payload when it is not a readable array.
std::expected<std::vector<std::string>, std::string> read_link_event(std::string_view payload_json) {
  auto payload = shell::parse_bounded_json(payload_json);
  if (!payload || !payload->is_array()) return std::unexpected(std::string(payload_json));
  std::vector<std::string> links;
  for (const auto& item : *payload) {
    // The replace handler keeps dump from throwing on invalid UTF-8.
    if (!item.is_string()) return std::unexpected(item.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
    auto parsed = parse_url(item.get<std::string>());
    if (!parsed) return std::unexpected(item.get<std::string>());
    links.push_back(std::move(*parsed));
  }
  return links;
}

void handle_link(shell::AppHandle&, CoreRef core, std::vector<std::string> links) {
  if (links.empty()) return;
  if (!core) {
    log::warn(kTarget, "link arrived before the app was ready; ignored");
    return;
  }
  // Only the first link counts; others in the same event are dropped. Both views point into
  // `links`, which lives until the function returns.
  const std::string_view link = links.front();
  const std::string_view logged = shortened(link);

  std::optional<Action> action;
  if (!settings::settings_snapshot(*core).integrations.allow_url_actions) {
    log::info(kTarget, "link {} only opened the app: URL actions are off in Settings \u203A Privacy", logged);
    // The route is not looked at here, so even an unknown one opens the app.
    action = Action::OpenApp;
  } else {
    action = action_for_link(link);
    if (!action) {
      log::warn(kTarget, "link {} ignored: not a kovane-capture route", logged);
      return;
    }
  }
  log::info(kTarget, "link {} -> {}", logged, actions::action_name(*action));
  actions::spawn_action(std::move(core), *action);
}

void on_open_url(shell::AppHandle& app, const std::string& payload_json) {
  auto links = read_link_event(payload_json);
  if (!links) {
    // None of the event's links is acted on, but the one that spoiled it is named.
    log::warn(kTarget, "link {} ignored: not a kovane-capture route", shortened(links.error()));
    return;
  }
  handle_link(app, core_state(), std::move(*links));
}

}  // namespace kovane::url_scheme
