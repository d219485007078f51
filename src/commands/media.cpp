// The commands on a recording's sound (its levels, its silences) and on media the user brings in
// (a background image shown on the preview as an export draws it).

#include <algorithm>
#include <cstdint>
#include <filesystem>

#include "audio/levels.h"
#include "audio/silence.h"
#include "commands/prewritten.h"
#include "commands/recording_arg.h"
#include "commands/registry.h"
#include "database/recording.h"
#include "export/background_probe.h"
#include "media/import.h"

namespace kovane::commands {

// Only turns the JSON into options. Whether the values make sense is left to
// check_silence_options, which detect_silence calls on the result.
template <>
struct ArgReader<audio::SilenceOptions> {
  static std::expected<audio::SilenceOptions, std::string> read(const nlohmann::json& value) {
    return audio::read_silence_options(value);
  }
};

// "audio" or "image", or an object whose single key is one of them and whose value is null.
template <>
struct ArgReader<media::MediaKind> {
  static std::expected<media::MediaKind, std::string> read(const nlohmann::json& value) {
    // Points into `value`, at either the string or the object's key, so that both shapes share the
    // comparisons at the end without a copy.
    const std::string* name = nullptr;
    if (value.is_string()) {
      name = &value.get_ref<const std::string&>();
    } else if (value.is_object()) {
      // The size test must come first, because an empty object has no first entry to look at.
      // {"audio": null} is read as audio, {"audio": 1} fails on its value, and an object with both
      // keys is refused here.
      if (value.size() != 1) return std::unexpected("invalid value: map, expected map with a single key");
      if (!value.begin().value().is_null()) return std::unexpected(invalid_type(value.begin().value(), "unit"));
      name = &value.begin().key();
    } else {
      return std::unexpected(invalid_type(value, "string or map"));
    }
    if (*name == "audio") return media::MediaKind::Audio;
    if (*name == "image") return media::MediaKind::Image;
    return std::unexpected("unknown variant `" + *name + "`, expected `audio` or `image`");
  }
};

namespace {

// The error_code overload turns a path that cannot be examined into false instead of an exception.
bool is_regular_file(const std::string& path) {
  std::error_code ec;
  return std::filesystem::is_regular_file(path, ec);
}

// The recording's file when it was recorded with sound and is there; `no_sound` otherwise.
AppResult<database::Recording> recording_with_sound(const Core& core, const std::string& id, const char* no_sound) {
  // The sound settings are tested before the file, so a silent recording whose file is also gone
  // gets the caller's `no_sound` message, not the one about a missing file.
  auto recording = database::recording_by_id(*core.db, id);
  if (!recording) return std::unexpected(recording.error());
  // One source is enough: a recording with only the microphone on passes. These flags say how it
  // was recorded; the file itself is not examined for sound here.
  if (!recording->audio_enabled && !recording->microphone_enabled) {
    return std::unexpected(AppError::not_supported(no_sound));
  }
  if (!is_regular_file(recording->file_path)) return std::unexpected(AppError::not_found("The recording file"));
  return recording;
}

// Measures the whole file and sends the levels back as already written JSON. Nothing is stored, so
// this command does not keep the levels for the next request.
runtime::Task<CommandResult> get_audio_levels(Call& call) {
  auto id = recording_id_arg(call);
  if (!id) co_return std::unexpected(id.error());
  auto recording = recording_with_sound(call.state(), *id, "This recording has no sound.");
  if (!recording) co_return std::unexpected(recording.error());
  auto levels = co_await audio::read_levels(call.core(), recording->file_path);
  if (!levels) co_return std::unexpected(levels.error());
  co_return prewritten(audio::serialize_audio_levels(*levels));
}

// Finds the silent stretches from the same levels that get_audio_levels sends. It only reports
// time ranges; the recording is not cut or changed.
runtime::Task<CommandResult> detect_silence(Call& call) {
  auto id = call.required<std::string>("recording_id");
  if (!id) co_return std::unexpected(id.error());
  auto options = call.optional<audio::SilenceOptions>("options");
  if (!options) co_return std::unexpected(options.error());
  if (auto valid = validate_identifier(*id); !valid) co_return std::unexpected(valid.error());
  // Options left out altogether become the default ones, and these go through the same check below
  // as options sent by the caller.
  const audio::SilenceOptions chosen = options->value_or(audio::SilenceOptions{});
  // Done before the row is read and the sound is measured, so that options out of range are
  // refused without that work.
  if (auto checked = audio::check_silence_options(chosen); !checked) co_return std::unexpected(checked.error());
  auto recording =
      recording_with_sound(call.state(), *id, "This recording has no audio, so there is no silence to cut.");
  if (!recording) co_return std::unexpected(recording.error());
  auto levels = co_await audio::read_levels(call.core(), recording->file_path);
  if (!levels) co_return std::unexpected(levels.error());
  // The duration comes from the recording's row, while the levels and their window length come
  // from the file just measured.
  const auto silences = audio::find_silences(levels->levels_db, levels->window_seconds, recording->duration, chosen);
  co_return prewritten(audio::serialize_time_ranges(silences));
}

// The kind decides what may be brought in. It has no default, so a request without it is refused
// before the import starts.
runtime::Task<CommandResult> choose_media(Call& call) {
  auto kind = call.required<media::MediaKind>("kind");
  if (!kind) co_return std::unexpected(kind.error());
  auto chosen = co_await media::import_media(call.core(), *kind);
  if (!chosen) co_return std::unexpected(chosen.error());
  co_return prewritten(media::serialize_chosen_media(*chosen));
}

runtime::Task<CommandResult> preview_background_image(Call& call) {
  auto path = call.required<std::string>("path");
  if (!path) co_return std::unexpected(path.error());
  auto side = call.optional<std::uint32_t>("max_side");
  if (!side) co_return std::unexpected(side.error());
  std::optional<int> max_side;
  // Cut to 65536 before the cast, since an unsigned value above the range of int would not survive
  // it: 4000000000 becomes 65536, while 800 stays 800. A size left out stays empty rather than
  // becoming 0.
  if (*side) max_side = static_cast<int>(std::min<std::uint32_t>(**side, 1U << 16));
  auto picture = co_await media::preview_background(call.core(), std::move(*path), max_side);
  if (!picture) co_return std::unexpected(picture.error());
  co_return nlohmann::json(std::move(*picture));
}

// The handlers above have internal linkage, so this table is the way they are reached from
// outside. A new one needs an entry here, under the exact name callers send.
constexpr CommandEntry kMediaCommands[] = {
    {"choose_media", &choose_media},
    {"preview_background_image", &preview_background_image},
    {"get_audio_levels", &get_audio_levels},
    {"detect_silence", &detect_silence},
};

}  // namespace

// The span does not own the entries. It stays valid after the return because the table has static
// storage.
std::span<const CommandEntry> media_commands() {
  return kMediaCommands;
}

}  // namespace kovane::commands
