#pragma once

// The project document: the web editor's own JSON for a project, of which the host reads and
// checks an ordered list of takes and stills and keeps the rest (a take's edit state, the music)
// as it came. Read strictly (a missing or repeated key, an unknown kind or a wrong type makes the
// whole document unreadable; unknown keys are skipped and dropped) and written back compactly in
// a fixed key order, which is the text the library stores.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "settings/json_node.h"
#include "video/frame_style.h"

namespace kovane::projects {

struct ProjectTake {
  std::string id;
  std::string recording_id;
  std::optional<nlohmann::json> edit;  // the editor's state for the take, kept as it came
  bool operator==(const ProjectTake&) const = default;
};

struct ProjectStill {
  std::string id;
  std::string path;
  std::string name;
  double duration = 0;  // seconds on screen
  video::FrameImageFit fit = video::FrameImageFit::Fill;
  std::optional<std::uint32_t> width;
  std::optional<std::uint32_t> height;
  bool operator==(const ProjectStill&) const = default;
};

using ProjectClip = std::variant<ProjectTake, ProjectStill>;

struct ProjectDocument {
  std::uint32_t version = 1;
  std::vector<ProjectClip> clips;
  std::optional<nlohmann::json> music;  // the editor's music settings, kept as they came
  bool operator==(const ProjectDocument&) const = default;
};

std::expected<ProjectDocument, std::string> read_project_document(const settings::json_text::Node& node);
std::expected<ProjectDocument, std::string> parse_project_document(std::string_view text);

// Compact JSON, every key written: "version", "clips", "music"; a take's "kind", "id",
// "recording_id", "edit"; a still's "kind", "id", "path", "name", "duration", "fit", "width",
// "height" (absent values as null).
// The writer's error text when the document cannot be written (a text that is not UTF-8).
std::expected<std::string, std::string> serialize_project_document(const ProjectDocument& document);
nlohmann::ordered_json project_document_value(const ProjectDocument& document);

}  // namespace kovane::projects
