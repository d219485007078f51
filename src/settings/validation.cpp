/*
 * Checks a settings document and brings it into normal form, stopping at the first rule that
 * refuses it. Some values are refused, others are quietly clamped or replaced, and the changed
 * copy is returned. Both storage folders pass through validate_folder, which compares paths as
 * lists of components, first as written and then as resolved on disk, so that links are judged by
 * where they lead.
 */
#include "settings/validation.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <system_error>
#include <vector>

#include <fmt/format.h>

#include "filesystem/nearest_existing.h"
#include "settings/shortcut_fields.h"
#include "settings/text.h"

namespace kovane::settings {
namespace {

namespace fs = std::filesystem;

AppError refuse(std::string message) {
  return AppError::invalid_request(std::move(message));
}
AppError refuse_path(std::string message) {
  return AppError::make(AppErrorCode::InvalidPath, std::move(message));
}

// Components as the path library gives them: "/" first, no empty ones, "." after the first dropped.
std::vector<std::string> components(std::string_view path) {
  // "/home/u//a/./b/" gives "/", "home", "u", "a", "b". A ".." is kept as a component, which lets
  // validate_folder refuse it.
  std::vector<std::string> out;
  if (!path.empty() && path.front() == '/') out.emplace_back("/");
  std::size_t at = 0;
  while (at <= path.size()) {
    auto next = path.find('/', at);
    if (next == std::string_view::npos) next = path.size();
    auto part = path.substr(at, next - at);
    if (!part.empty() && !(part == "." && !out.empty())) out.emplace_back(part);
    at = next + 1;
  }
  return out;
}

// Whole components are compared, so "/etcetera" does not count as being under "/etc", as it would
// in a plain text comparison.
bool starts_with(const std::vector<std::string>& path, const std::vector<std::string>& prefix) {
  return path.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), path.begin());
}

// The folder itself does not count, so the home folder as a whole cannot be chosen.
bool strictly_inside(const std::vector<std::string>& path, const std::vector<std::string>& folder) {
  return path.size() > folder.size() && starts_with(path, folder);
}

// Where removable and other external volumes are mounted.
bool on_external_volume(const std::vector<std::string>& path) {
  static const std::vector<std::vector<std::string>> roots = {{"/", "media"}, {"/", "run", "media"}, {"/", "mnt"}};
  return std::any_of(roots.begin(), roots.end(), [&](const auto& root) { return starts_with(path, root); });
}

// The system's own folders, the user's configuration, data and cache folders (the program's own
// data among them) and the hidden folders of the home folder (keys, shell state). Tested on the
// path as given and again on its real path, so that a link cannot lead into them: the user's
// folders then count both as named and as resolved.
bool is_reserved(const std::vector<std::string>& path, const std::vector<std::string>& home) {
  static const std::vector<std::vector<std::string>> system = {
      {"/", "etc"}, {"/", "usr"}, {"/", "proc"}, {"/", "sys"}, {"/", "dev"}};
  if (std::any_of(system.begin(), system.end(), [&](const auto& root) { return starts_with(path, root); })) {
    return true;
  }
  for (const char* variable : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"}) {
    const char* value = std::getenv(variable);
    // Unset, empty and relative values are skipped. Default places such as ~/.config are still
    // caught by the hidden folder rule at the end.
    if (value == nullptr || value[0] != '/') continue;
    if (starts_with(path, components(value))) return true;
    std::error_code ec;
    const auto real = fs::canonical(value, ec);
    // If the folder cannot be resolved, for instance because it does not exist, only the
    // comparison by name above applies.
    if (!ec && starts_with(path, components(real.string()))) return true;
  }
  // strictly_inside must come first: it guarantees that the index exists. With home as "/",
  // "home", "u", the index is 3, the first component below home. Only that level is tested, so
  // "/home/u/.ssh/x" is reserved and "/home/u/a/.b" is not.
  return strictly_inside(path, home) && path[home.size()].starts_with('.');
}

// Where a folder that does not exist yet would really be: the real path of its nearest existing
// parent followed by the components still to be made. A parent whose real path cannot be
// resolved gives the file error, as an existing folder's would.
AppResult<std::vector<std::string>> resolved_future_path(const fs::path& path) {
  const auto existing = filesystem::nearest_existing(path);
  if (!existing) return components(path.string());
  std::error_code ec;
  // Only the existing part can contain links to follow. If "/home/u/link" leads to "/mnt/d", then
  // "/home/u/link/a/b" becomes "/mnt/d/a/b".
  auto real = fs::canonical(*existing, ec);
  if (ec) return std::unexpected(app_error_from_io(ec));
  auto out = components(real.string());
  for (const auto& part : path.lexically_relative(*existing)) {
    // lexically_relative gives "." when both paths are equal, and that adds no component.
    if (auto name = part.string(); !name.empty() && name != ".") out.push_back(name);
  }
  return out;
}

std::vector<std::string> real_home_components(const std::string& home) {
  std::error_code ec;
  auto real = fs::canonical(home, ec);
  // A home folder that cannot be resolved is compared as it is written.
  return components(ec ? home : real.string());
}

// Letters, digits and hyphens of ASCII only, at most 35 of them: "en-GB" passes, "en_GB" does not.
bool is_valid_caption_language(std::string_view id) {
  if (id.empty() || id.size() > 35 || id.front() == '-') return false;
  return std::all_of(id.begin(), id.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-';
  });
}

void blank_to_null(std::optional<std::string>& id) {
  // The trimmed text serves only for the test; an id that is not blank keeps its spaces, since it
  // has to match a device exactly.
  if (id && trim(*id).empty()) id.reset();
}

}  // namespace

AppResult<std::string> validate_folder(std::string_view text) {
  const auto home = home_folder();
  const auto trimmed = trim(text);
  // The limit counts bytes, not characters. NUL is refused because the system's file calls would
  // end the path there and look at a different folder from the one checked.
  if (trimmed.empty() || trimmed.size() > 1024 || trimmed.find('\0') != std::string::npos) {
    return std::unexpected(refuse_path("Choose a valid folder."));
  }
  if (trimmed.front() != '/') return std::unexpected(refuse_path("The folder path must be absolute."));
  const auto parts = components(trimmed);
  if (std::any_of(parts.begin(), parts.end(), [](const auto& p) { return p == "." || p == ".."; })) {
    return std::unexpected(refuse_path("The folder path cannot contain '.' or '..'."));
  }
  const auto home_parts = components(home);
  // The rules on the written path run before the disk is touched, so a path outside the allowed
  // places is refused whether or not it exists.
  if (!strictly_inside(parts, home_parts) && !on_external_volume(parts)) {
    return std::unexpected(refuse_path("Choose a folder inside your home folder or on an external volume."));
  }
  if (is_reserved(parts, home_parts)) return std::unexpected(refuse_path("That folder is reserved by the system."));

  // Where the folder really is must pass the same rules: a link must not lead out of the allowed
  // places, nor into a reserved folder inside them.
  const auto check_real = [&](const std::vector<std::string>& real) -> AppResult<std::string> {
    // Home is resolved as well, because it may itself be reached through a link. If "/home" leads
    // to "/data/home", the real path of a good folder starts with "/data" and would look outside
    // the written home.
    const auto real_home = real_home_components(home);
    if (!strictly_inside(real, real_home) && !on_external_volume(real)) {
      return std::unexpected(refuse_path("That folder links outside the allowed locations."));
    }
    if (is_reserved(real, real_home)) return std::unexpected(refuse_path("That folder is reserved by the system."));
    // The result is the path as the user wrote it, trimmed, and not the resolved one.
    return trimmed;
  };

  std::error_code ec;
  const auto status = fs::status(trimmed, ec);
  // status follows links. A failure to read the status takes this branch too, and
  // resolved_future_path then reports a parent that cannot be resolved.
  if (ec || !fs::exists(status)) {
    // Not there yet: it will be made below its nearest existing parent, which must not lead
    // elsewhere either.
    auto future = resolved_future_path(fs::path(trimmed));
    if (!future) return std::unexpected(future.error());
    return check_real(*future);
  }
  if (!fs::is_directory(status)) return std::unexpected(refuse_path("That path is not a folder."));
  auto real = fs::canonical(trimmed, ec);
  if (ec) return std::unexpected(app_error_from_io(ec));
  return check_real(components(real.string()));
}

// Works on its own copy, so a refusal part way through leaves no half-normalised document behind.
AppResult<Settings> validate_settings(Settings s) {
  const auto countdown = s.general.countdown_seconds;
  if (countdown != 0 && countdown != 3 && countdown != 5) {
    return std::unexpected(refuse("Countdown must be 0, 3, or 5 seconds."));
  }
  const auto timer = s.screenshots.timer_seconds;
  if (timer != 0 && timer != 3 && timer != 5 && timer != 10) {
    return std::unexpected(refuse("The screenshot timer must be off, 3, 5, or 10 seconds."));
  }
  const auto fps = s.recording.fps;
  if (fps != 24 && fps != 30 && fps != 60) return std::unexpected(refuse("Frame rate must be 24, 30, or 60 FPS."));
  // An absent bitrate passes; both limits are themselves allowed.
  if (s.recording.bitrate_kbps && (*s.recording.bitrate_kbps < 500 || *s.recording.bitrate_kbps > 200000)) {
    return std::unexpected(refuse("Bitrate must be between 500 and 200,000 kbps."));
  }
  const auto keyframe = s.recording.keyframe_interval_seconds;
  // Written as a negated range so that NaN is refused: its comparisons are false, and testing for
  // below 0.5 or above 10 would let it through.
  if (!(keyframe >= 0.5 && keyframe <= 10.0)) {
    return std::unexpected(refuse("Keyframe interval must be between 0.5 and 10 seconds."));
  }
  blank_to_null(s.recording.microphone_id);
  blank_to_null(s.camera.camera_id);

  // Recordings come first, so when both folders are bad the user sees the error for this one.
  auto recordings = validate_folder(s.storage.recordings_dir);
  if (!recordings) return std::unexpected(recordings.error());
  s.storage.recordings_dir = std::move(*recordings);
  auto screenshots = validate_folder(s.storage.screenshots_dir);
  if (!screenshots) return std::unexpected(screenshots.error());
  s.storage.screenshots_dir = std::move(*screenshots);

  s.storage.file_name_template = trim(s.storage.file_name_template);
  // Counted after trimming and in characters, so a template of spaces counts 0 and is refused,
  // while 120 accented letters pass.
  const auto template_chars = char_count(s.storage.file_name_template);
  if (template_chars < 1 || template_chars > 120) {
    return std::unexpected(refuse("The file name template must be 1\u2013120 characters."));
  }

  // All fields are trimmed before the comparison below, so that spaces cannot hide a duplicate.
  // The limit of 64 is in bytes, and an empty shortcut passes.
  for (const auto& field : kShortcutFields) {
    auto& accelerator = s.shortcuts.*field.member;
    accelerator = trim(accelerator);
    if (accelerator.size() > 64)
      return std::unexpected(refuse(fmt::format("The {} shortcut is invalid.", field.label)));
  }
  std::vector<std::string> seen;
  for (const auto& field : kShortcutFields) {
    const auto& accelerator = s.shortcuts.*field.member;
    // Empty means no shortcut, and several fields may be empty at once.
    if (accelerator.empty()) continue;
    // "Ctrl+R" and "ctrl+r" clash. The text is compared as a whole, so the same keys in another
    // order count as different.
    auto lowered = ascii_lower(accelerator);
    if (std::find(seen.begin(), seen.end(), lowered) != seen.end()) {
      return std::unexpected(refuse("Each shortcut must be different."));
    }
    seen.push_back(std::move(lowered));
  }

  // From here unsuitable numbers are corrected instead of refused: a GIF rate of 12 becomes 15, a
  // width of 800 becomes 960.
  auto& gif_fps = s.recording.gif_fps;
  if (gif_fps != 10 && gif_fps != 15 && gif_fps != 20) gif_fps = 15;
  auto& gif_width = s.recording.gif_max_width;
  if (gif_width != 480 && gif_width != 720 && gif_width != 960 && gif_width != 1280) gif_width = 960;
  auto& zoom = s.effects.magnifier_zoom;
  // Must come before the clamp, which would hand NaN back unchanged and turn infinity into 3.0
  // instead of 2.0.
  if (!std::isfinite(zoom)) zoom = 2.0;
  zoom = std::clamp(zoom, 1.5, 3.0);

  if (char_count(s.teleprompter.script) > 50000) {
    return std::unexpected(refuse("A teleprompter script can be up to 50,000 characters."));
  }
  // The explicit type lets the plain int limits match the unsigned field. A size of 0 becomes 16,
  // and 200 becomes 96.
  s.teleprompter.font_size = std::clamp<std::uint32_t>(s.teleprompter.font_size, 16, 96);
  s.teleprompter.words_per_minute = std::clamp<std::uint32_t>(s.teleprompter.words_per_minute, 60, 300);

  auto& language = s.on_device.caption_language;
  if (language) {
    auto trimmed = trim(*language);
    if (trimmed.empty()) {
      language.reset();
    } else {
      if (!is_valid_caption_language(trimmed)) return std::unexpected(refuse("Choose the captions language again."));
      language = std::move(trimmed);
    }
  }
  return s;
}

}  // namespace kovane::settings
