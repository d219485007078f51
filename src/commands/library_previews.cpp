// The editor's small preview pictures of a recording, made once and kept.

#include <nlohmann/json.hpp>

#include "commands/library_handlers.h"
#include "video/preview_frames.h"

namespace kovane::commands {

// Teaches call.required how to read a preview source. It must stand above get_preview_frames,
// because a specialization has to be declared before the first use that needs it.
template <>
struct ArgReader<video::PreviewSource> {
  static std::expected<video::PreviewSource, std::string> read(const nlohmann::json& value) {
    if (!value.is_string()) return std::unexpected(invalid_type(value, "string"));
    const auto& text = value.get_ref<const std::string&>();
    // The match is exact, case included: "Screen" is refused with a message that repeats it and
    // names the two accepted words.
    if (text == "recording") return video::PreviewSource::Recording;
    if (text == "screen") return video::PreviewSource::Screen;
    return std::unexpected("unknown variant `" + text + "`, expected `recording` or `screen`");
  }
};

namespace library {

runtime::Task<CommandResult> get_preview_frames(Call& call) {
  auto id = call.required<std::string>("recording_id");
  if (!id) co_return std::unexpected(id.error());
  auto source = call.required<video::PreviewSource>("source");
  if (!source) co_return std::unexpected(source.error());
  // Checked after both arguments are read, yet before the id is moved into the call below, after
  // which it must not be used again.
  if (auto valid = validate_identifier(*id); !valid) co_return std::unexpected(valid.error());
  auto frames = co_await video::preview_frames(call.core(), std::move(*id), *source);
  if (!frames) co_return std::unexpected(frames.error());
  co_return video::preview_frames_json(*frames);
}

}  // namespace library
}  // namespace kovane::commands
