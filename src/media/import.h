#pragma once

// Media the user brings into the library: background music and images, chosen in the open-file
// dialog, checked, copied into the media folder under a name made from their content and probed
// by the native layer before anything points at them.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "core/core.h"
#include "errors/app_error.h"
#include "runtime/runtime.h"

namespace kovane::media {

enum class MediaKind { Audio, Image };

struct ChosenMedia {
  std::string path;  // the copy in the media folder
  std::string name;  // the chosen file's own name
  std::optional<double> duration_seconds;
  std::optional<std::uint32_t> width;
  std::optional<std::uint32_t> height;
};

// Shows the dialog for the kind and imports the file chosen; none when the dialog is cancelled.
runtime::Task<AppResult<std::optional<ChosenMedia>>> import_media(CoreRef core, MediaKind kind);

// The checks, the copy and the probe for a file already chosen.
runtime::Task<AppResult<ChosenMedia>> import_chosen(CoreRef core, MediaKind kind, std::filesystem::path chosen);

// {"path","name","duration_seconds","width","height"}, absent values as null; none is null.
std::string serialize_chosen_media(const std::optional<ChosenMedia>& media);

}  // namespace kovane::media
