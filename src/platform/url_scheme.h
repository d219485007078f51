#pragma once

// Links of the "kovane-capture" scheme: the launch links and those a second launch hands over
// ("deep-link://new-url"), each turned into an action. Unless the user allows link actions in
// the settings, every link only brings the application forward.

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/core.h"
#include "platform/actions.h"
#include "shell/app.h"

namespace kovane::url_scheme {

// The action of a link's route: the scheme matched without regard to case, the route lower-cased,
// one trailing "/" allowed, nothing else (no query, fragment or escapes).
std::optional<actions::Action> action_for_link(std::string_view link);

// The links of a "deep-link://new-url" payload (a JSON array of URL texts), each in its parsed
// text form. When the payload is not such an array, or a text is not a valid URL, the error is
// what spoiled it: that text, or the payload itself.
std::expected<std::vector<std::string>, std::string> read_link_event(std::string_view payload_json);

// Acts on the first link; `core` is null while the shared state is not registered yet.
void handle_link(shell::AppHandle& app, CoreRef core, std::vector<std::string> links);

// The listener of "deep-link://new-url".
void on_open_url(shell::AppHandle& app, const std::string& payload_json);

}  // namespace kovane::url_scheme
