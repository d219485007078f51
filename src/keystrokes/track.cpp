/*
 * Turns a file of one JSON value per line into labels, and decides whether they are drawn. Steps
 * are gathered by id, sorted by time and folded into one label per id, so lines may come in any
 * order. keep_track puts the file in the library first; read_track_or_warn later reads it from the
 * stored path and hands on that path with the hidden ids, not the parsed labels.
 */
#include "keystrokes/track.h"

#include <algorithm>
#include <map>
#include <system_error>

#include "filesystem/line_reader.h"
#include "filesystem/move_file.h"
#include "logging/log.h"
#include "settings/json_node.h"

namespace kovane::keystrokes {
namespace {

namespace fs = std::filesystem;
using settings::json_text::Node;

constexpr std::string_view kTarget = "kovane_capture_lib::keystrokes";

struct Line {
  double t = 0;
  std::uint32_t id = 0;
  std::string k;
};

std::optional<double> number_of(const Node& n) {
  if (!n.is_number()) return std::nullopt;
  return n.as_double();
}

// Ids outside 0 to 4294967295 are refused, not wrapped: 4294967296 would otherwise become 0 and
// join another label.
std::optional<std::uint32_t> id_of(const Node& n) {
  if (n.kind == Node::Kind::Uint && n.unsigned_integer <= 4'294'967'295u) {
    return static_cast<std::uint32_t>(n.unsigned_integer);
  }
  if (n.kind == Node::Kind::Int && n.integer >= 0 && n.integer <= 4'294'967'295) {
    return static_cast<std::uint32_t>(n.integer);
  }
  return std::nullopt;
}

// An object {"t","id","k"} (other keys ignored, none repeated) or the array [t, id, k].
std::optional<Line> read_line(std::string_view text) {
  auto node = settings::json_text::parse(text);
  if (!node) return std::nullopt;
  const Node *t = nullptr, *id = nullptr, *k = nullptr;
  if (node->kind == Node::Kind::Array) {
    if (node->items.size() != 3) return std::nullopt;
    t = &node->items[0];
    id = &node->items[1];
    k = &node->items[2];
  } else if (node->is_object()) {
    // With a repeated key the loop below would silently keep the last value.
    if (settings::json_text::repeated_key(*node)) return std::nullopt;
    for (const auto& [key, value] : node->members) {
      if (key == "t") t = &value;
      if (key == "id") id = &value;
      if (key == "k") k = &value;
    }
  }
  if (!t || !id || !k || !k->is_string()) return std::nullopt;
  auto time = number_of(*t);
  auto label = id_of(*id);
  if (!time || !label) return std::nullopt;
  return Line{*time, *label, k->text};
}

}  // namespace

AppResult<std::vector<KeystrokeLabel>> read_track(const fs::path& path) {
  std::map<std::uint32_t, std::vector<LabelStep>> steps;
  auto read = filesystem::for_each_line(path, [&](std::string_view text) {
    auto line = read_line(text);
    // Skipping empty texts before the map is touched leaves each list with at least one step,
    // which front() and back() below need.
    if (!line || line->k.empty()) return;
    steps[line->id].push_back({line->t, std::move(line->k)});
  });
  if (!read) return std::unexpected(read.error());
  std::vector<KeystrokeLabel> labels;
  for (auto& [id, list] : steps) {
    // Stable, so steps at the same time keep file order and the later line gives the final text:
    // "A" at 1.0, then "AB" and "ABC" at 1.5, give start 1.0, end 1.5 and text "ABC".
    std::stable_sort(list.begin(), list.end(),
                     [](const LabelStep& a, const LabelStep& b) { return std::strong_order(a.t, b.t) < 0; });
    // Braced values are evaluated left to right, so the list is read before it is moved from.
    labels.push_back({id, list.front().t, list.back().t, list.back().text, std::move(list)});
  }
  std::stable_sort(labels.begin(), labels.end(), [](const KeystrokeLabel& a, const KeystrokeLabel& b) {
    const auto order = std::strong_order(a.start, b.start);
    return order != 0 ? order < 0 : a.id < b.id;
  });
  return labels;
}

std::optional<ExportKeystrokes> read_track_or_warn(const database::Recording& recording) {
  const auto& track = recording.keystroke_track;
  if (!track || !track->shown) return std::nullopt;
  std::error_code ec;
  if (!fs::is_regular_file(track->path, ec)) return std::nullopt;
  auto labels = read_track(track->path);
  if (!labels) {
    log::warn(kTarget, "keystroke track unreadable for {}: {}", recording.id, display_name(labels.error().code));
    return std::nullopt;
  }
  // Also false for a track without a readable label, so an empty one draws nothing.
  const bool any_shown = std::any_of(labels->begin(), labels->end(), [&](const KeystrokeLabel& label) {
    return std::find(track->hidden.begin(), track->hidden.end(), label.id) == track->hidden.end();
  });
  if (!any_shown) return std::nullopt;
  return ExportKeystrokes{track->path, track->hidden};
}

std::optional<database::KeystrokeTrack> keep_track(const LibraryPaths& paths, std::string_view id,
                                                   const fs::path& session_folder) {
  const fs::path source = session_folder / "keystrokes.jsonl";
  const fs::path destination = paths.keystroke_tracks_dir / (std::string(id) + ".jsonl");
  std::error_code ec;
  if (!fs::is_regular_file(source, ec)) {
    // A finish cut short by a crash may have kept it already.
    if (!fs::exists(fs::symlink_status(source, ec)) && fs::is_regular_file(destination, ec)) {
      // A dangling link or a folder under the source name does not lead here: the name itself is
      // looked at, not a link's target.
      return database::KeystrokeTrack{.path = destination.string(), .shown = true};
    }
    return std::nullopt;
  }
  // A size that can't be read does not count as zero: the file is then moved, not deleted.
  if (fs::file_size(source, ec) == 0 && !ec) {
    // No key was pressed: nothing to keep, and nothing for the labels' rebuild to draw.
    fs::remove(source, ec);
    return std::nullopt;
  }
  if (auto moved = filesystem::move_file(source, destination); !moved) {
    // It stays in the session folder, where the user's keys are not lost.
    log::warn(kTarget, "keystroke track could not be kept: {}", display_name(moved.error().code));
    return std::nullopt;
  }
  return database::KeystrokeTrack{.path = destination.string(), .shown = true};
}

}  // namespace kovane::keystrokes
