// The commands of the features that run on this computer only: captions made from a recording's
// sound, the transcripts the editor reads and saves, and the camera's background blur preview.

#include "captions/captions.h"
#include "commands/prewritten.h"
#include "commands/recording_arg.h"
#include "commands/registry.h"
#include "commands/strict_args.h"
#include "database/recording.h"
#include "ondevice/blur_preview.h"
#include "ondevice/transcription.h"
#include "video/edits_json.h"
#include "video/member_checks.h"

namespace kovane::commands {

// Makes call.required<video::BackgroundBlur> work for the "blur" argument, with the deserializer's
// message as the reason of a refusal. It stands outside the unnamed namespace and ahead of
// preview_camera_blur because a specialization must be declared in a namespace that encloses its
// template, and before the first use that needs it.
template <>
struct ArgReader<video::BackgroundBlur> {
  static std::expected<video::BackgroundBlur, std::string> read(const nlohmann::json& value) {
    return video::deserialize_background_blur(value);
  }
};

namespace {

using settings::json_text::Node;

// A key given twice in the transcript, one of its lines or its style is refused, as the other
// readers of these records refuse it.
std::optional<std::string> repeated_field(const Node& transcript) {
  // A value that is no object passes here, so that read_transcript_input is the one to judge it. A
  // style, segments or line of another kind is passed over below in the same way.
  if (!transcript.is_object()) return std::nullopt;
  if (auto key = settings::json_text::repeated_key(transcript)) return key;
  // The transcript's own keys are known to be unique by now, so "style" and "segments" each turn
  // up at most once. The first repeat ends the search: a line holding "x" twice gives back "x",
  // without saying which line it was.
  for (const auto& [key, value] : transcript.members) {
    if (key == "style" && value.is_object()) {
      if (auto repeated = settings::json_text::repeated_key(value)) return repeated;
    }
    if (key == "segments" && value.kind == Node::Kind::Array) {
      for (const auto& line : value.items) {
        if (!line.is_object()) continue;
        if (auto repeated = settings::json_text::repeated_key(line)) return repeated;
      }
    }
  }
  return std::nullopt;
}

std::expected<captions::TranscriptInput, std::string> read_transcript_argument(const Node& tree) {
  // Has to run on the Node tree, before to_json: a nlohmann::json object keeps one value for a
  // key, so after the conversion a repeat could no longer be seen. A repeated "x" is refused as
  // "duplicate field `x`".
  if (auto repeated = repeated_field(tree)) return std::unexpected("duplicate field `" + *repeated + "`");
  return captions::read_transcript_input(settings::json_text::to_json(tree));
}

// Serves as an existence check: the result holds either a recording or an error, and the callers
// here look only at the error and drop the record.
AppResult<database::Recording> recording_of(const Call& call, const std::string& id) {
  return database::recording_by_id(*call.state().db, id);
}

runtime::Task<CommandResult> transcribe_recording(Call& call) {
  auto id = call.required<std::string>("recording_id");
  if (!id) co_return std::unexpected(id.error());
  auto language = call.optional<std::string>("language");
  if (!language) co_return std::unexpected(language.error());
  // The shape of the id is checked after both arguments have been read, so a language that can't
  // be read is reported first even when the id is badly shaped too.
  if (auto valid = validate_identifier(*id); !valid) co_return std::unexpected(valid.error());
  auto transcript = co_await ondevice::transcribe(call.core(), *id, *language);
  if (!transcript) co_return std::unexpected(transcript.error());
  co_return prewritten(captions::serialize_transcript(*transcript));
}

runtime::Task<CommandResult> cancel_transcription(Call& call) {
  auto id = recording_id_arg(call);
  if (!id) co_return std::unexpected(id.error());
  auto cancelled = co_await ondevice::cancel_transcription(call.core(), *id);
  // Only a failure is passed on. Success answers null, whatever value the call gave back.
  if (!cancelled) co_return std::unexpected(cancelled.error());
  co_return nlohmann::json(nullptr);
}

runtime::Task<CommandResult> get_caption_languages(Call& call) {
  auto languages = co_await ondevice::caption_languages(call.core());
  if (!languages) co_return std::unexpected(languages.error());
  co_return prewritten(ondevice::serialize_caption_languages(*languages));
}

runtime::Task<CommandResult> get_transcript(Call& call) {
  auto id = recording_id_arg(call);
  if (!id) co_return std::unexpected(id.error());
  // Looked up first to keep two cases apart: a recording that can't be found is an error, while
  // one that merely has no transcript answers null below.
  if (auto recording = recording_of(call, *id); !recording) co_return std::unexpected(recording.error());
  auto transcript = database::load_transcript(*call.state().db, *id);
  if (!transcript) co_return std::unexpected(transcript.error());
  if (!*transcript) co_return nlohmann::json(nullptr);
  co_return prewritten(captions::serialize_transcript(**transcript));
}

// The checks run from the arguments themselves to the id's shape, the captions switch, the
// recording, the language and last the lines. Nothing is stored until all of them have passed.
runtime::Task<CommandResult> save_transcript(Call& call) {
  auto id = call.required<std::string>("recording_id");
  if (!id) co_return std::unexpected(id.error());
  auto input = required_strict<captions::TranscriptInput>(call, "transcript", read_transcript_argument);
  if (!input) co_return std::unexpected(input.error());
  if (auto valid = validate_identifier(*id); !valid) co_return std::unexpected(valid.error());
  if (auto allowed = ondevice::check_captions_on(call.state()); !allowed) co_return std::unexpected(allowed.error());
  if (auto recording = recording_of(call, *id); !recording) co_return std::unexpected(recording.error());
  if (!captions::validate_caption_language(input->language)) {
    co_return std::unexpected(AppError::invalid_request("Choose the captions language again."));
  }
  // Moves the segments out of the input, so from here on only the validated lines may be used. The
  // language, style and burn_in members are untouched and are still read for the store call.
  auto lines = video::validate_caption_segments(std::move(input->segments));
  if (!lines) co_return std::unexpected(lines.error());
  database::Db& db = *call.state().db;
  auto current = database::load_transcript(db, *id);
  if (!current) co_return std::unexpected(current.error());
  // The engine is not taken from the page. An edit of an existing transcript keeps the engine
  // already recorded, and a transcript saved where there was none gets "typed". The old transcript
  // must therefore be loaded before the new one is stored.
  const std::string engine = *current ? (*current)->engine : "typed";
  auto stored = database::store_transcript(db, *id, input->language, engine, input->style, input->burn_in, *lines);
  if (!stored) co_return std::unexpected(stored.error());
  // Answers with what the store call returned, not with the page's input, so the editor sees the
  // validated lines and the engine that was chosen.
  co_return prewritten(captions::serialize_transcript(*stored));
}

runtime::Task<CommandResult> delete_transcript(Call& call) {
  auto id = recording_id_arg(call);
  if (!id) co_return std::unexpected(id.error());
  if (auto recording = recording_of(call, *id); !recording) co_return std::unexpected(recording.error());
  if (auto deleted = database::delete_transcript(*call.state().db, *id); !deleted) {
    co_return std::unexpected(deleted.error());
  }
  co_return nlohmann::json(nullptr);
}

runtime::Task<CommandResult> preview_camera_blur(Call& call) {
  auto id = call.required<std::string>("recording_id");
  if (!id) co_return std::unexpected(id.error());
  auto at_seconds = call.required<double>("at_seconds");
  if (!at_seconds) co_return std::unexpected(at_seconds.error());
  auto blur = call.required<video::BackgroundBlur>("blur");
  if (!blur) co_return std::unexpected(blur.error());
  // Comes after the three arguments are read and before the await, so a badly shaped id never
  // reaches the preview.
  if (auto valid = validate_identifier(*id); !valid) co_return std::unexpected(valid.error());
  auto frame = co_await ondevice::preview_camera_blur(call.core(), *id, *at_seconds, *blur);
  if (!frame) co_return std::unexpected(frame.error());
  co_return nlohmann::json(*frame);
}

// A handler can be reached from outside only through this table, since the functions above have
// internal linkage. A new command needs its row here.
constexpr CommandEntry kOndeviceCommands[] = {
    {"transcribe_recording", &transcribe_recording},
    {"cancel_transcription", &cancel_transcription},
    {"get_caption_languages", &get_caption_languages},
    {"get_transcript", &get_transcript},
    {"save_transcript", &save_transcript},
    {"delete_transcript", &delete_transcript},
    {"preview_camera_blur", &preview_camera_blur},
};

}  // namespace

// The span points at a constant with static storage, so it stays valid for the whole run and the
// caller owns nothing.
std::span<const CommandEntry> ondevice_commands() {
  return kOndeviceCommands;
}

}  // namespace kovane::commands
