/*
 * Sends media probes, thumbnail requests and the save panel to the native layer and turns the
 * replies into plain structs. A typed call packs its arguments into a JSON params object and hands
 * it, with a method name and a reader, to native_call_as, which awaits native_call and then runs
 * the reader. The reader yields the struct or a fault text, which decode_result logs and replaces
 * with an Internal error; a failed call passes its own error on and no reader runs. check_picture
 * needs no value, so it awaits native_call itself. Nothing is kept here between calls.
 */
#include "platform/native/media.h"

#include "platform/native/invoker.h"
#include "platform/native/record_reader.h"

namespace kovane::native {

// The chain fills info through references and finish takes it last. The calls before finish are
// sequenced before its argument is evaluated, so the move happens only after the fields are in
// place.
std::expected<MediaInfo, std::string> read_media_info(const nlohmann::json& value) {
  // The struct's initial values matter for the defaulted fields: a reply without has_audio reads
  // as false and one without playable as true. A null in either is still a fault.
  MediaInfo info;
  return RecordFields(value, "MediaInfo")
      .required("duration_seconds", info.duration_seconds)
      .required("width", info.width)
      .required("height", info.height)
      .required("fps", info.fps)
      .required("codec", info.codec)
      .required("file_size", info.file_size)
      .defaulted("has_audio", info.has_audio)
      .defaulted("playable", info.playable)
      .finish(std::move(info));
}

// Accepts the object form or the two fields as an array: [0.5, [-20, -18.5]] reads as
// window_seconds 0.5 and two levels. Integers are fine among the levels, but one null in the list
// fails the whole record.
std::expected<AudioLevels, std::string> read_audio_levels(const nlohmann::json& value) {
  AudioLevels levels;
  // RecordFields keeps only a reference to the value it reads, so the rebuilt object needs a local
  // that outlives the chain. The keys must stand in the order the array form uses.
  const auto positional = fields_in_order(value, {"window_seconds", "levels_db"});
  return RecordFields(positional ? *positional : value, "AudioLevels")
      .required("window_seconds", levels.window_seconds)
      .required("levels_db", levels.levels_db)
      .finish(std::move(levels));
}

// [1920, 1080] reads as width 1920 and height 1080, while [1920] fails with "missing field
// `height`". An array of three is not rebuilt, so RecordFields refuses it as a sequence.
std::expected<ImageSize, std::string> read_image_size(const nlohmann::json& value) {
  ImageSize size;
  const auto positional = fields_in_order(value, {"width", "height"});
  return RecordFields(positional ? *positional : value, "ImageSize")
      .required("width", size.width)
      .required("height", size.height)
      .finish(size);
}

// Shared by the three calls that write a picture file. Only the object form is read here; an array
// is refused as a sequence.
std::expected<ThumbnailResult, std::string> read_thumbnail_result(const nlohmann::json& value) {
  ThumbnailResult result;
  return RecordFields(value, "ThumbnailResult")
      .required("output_path", result.output_path)
      .required("width", result.width)
      .required("height", result.height)
      .finish(std::move(result));
}

// A missing or null path is a good reply with no path, so dismissing the panel does not become an
// error. A path of another type is a fault.
std::expected<SavedAs, std::string> read_saved_as(const nlohmann::json& value) {
  SavedAs saved;
  return RecordFields(value, "SavedAs").optional("path", saved.path).finish(std::move(saved));
}

// The base64 text is taken as it comes; only its being a string is checked.
std::expected<NativeThumbnail, std::string> read_native_thumbnail(const nlohmann::json& value) {
  NativeThumbnail thumbnail;
  return RecordFields(value, "NativeThumbnail")
      .required("jpeg_base64", thumbnail.jpeg_base64)
      .required("width", thumbnail.width)
      .required("height", thumbnail.height)
      .finish(std::move(thumbnail));
}

// Takes the record by value so that a caller can move the picture text in instead of copying it.
// Only the string is moved from, so width and height are still good to read.
Thumbnail to_thumbnail(NativeThumbnail native) {
  return Thumbnail{"data:image/jpeg;base64," + std::move(native.jpeg_base64), native.width, native.height};
}

// Written by hand because a default nlohmann::json object sorts its keys and would put height
// before width. dump() adds the quotes and escapes around data_url; the numbers need neither.
std::string serialize_thumbnail(const Thumbnail& thumbnail) {
  return "{\"data_url\":" + nlohmann::json(thumbnail.data_url).dump() +
         ",\"width\":" + std::to_string(thumbnail.width) + ",\"height\":" + std::to_string(thumbnail.height) + "}";
}

// A plain function, not a coroutine: the arguments are moved into native_call_as, whose by-value
// parameters keep them alive while it is suspended. The calls below that return native_call_as
// work the same way.
runtime::Task<AppResult<MediaInfo>> probe_media(Invoker invoker, std::string path) {
  return native_call_as<MediaInfo>(std::move(invoker), "probe_media", nlohmann::json{{"path", std::move(path)}},
                                   read_media_info);
}

// The decoder must stay without captures, since RecordDecoder is a bare function pointer. Keys
// other than duration_seconds are ignored, and "MediaDuration" shows up only in the fault for a
// reply that is not an object.
runtime::Task<AppResult<double>> probe_duration(Invoker invoker, std::string path) {
  return native_call_as<double>(
      std::move(invoker), "probe_duration", nlohmann::json{{"path", std::move(path)}},
      [](const nlohmann::json& value) -> std::expected<double, std::string> {
        // Overwritten on success; after a fault finish returns the fault text, so this 0 never
        // passes for a duration.
        double seconds = 0;
        return RecordFields(value, "MediaDuration").required("duration_seconds", seconds).finish(seconds);
      });
}

runtime::Task<AppResult<ImageSize>> probe_image(Invoker invoker, std::string path) {
  return native_call_as<ImageSize>(std::move(invoker), "probe_image", nlohmann::json{{"path", std::move(path)}},
                                   read_image_size);
}

// The window_seconds in the result is the one the reply states, not a copy of the argument.
runtime::Task<AppResult<AudioLevels>> audio_levels(Invoker invoker, std::string path, double window_seconds) {
  return native_call_as<AudioLevels>(std::move(invoker), "audio_levels",
                                     nlohmann::json{{"path", std::move(path)}, {"window_seconds", window_seconds}},
                                     read_audio_levels);
}

// max_width and time_seconds go out as given, with no range check here, so a bad value can only
// come back as the native layer's answer.
runtime::Task<AppResult<ThumbnailResult>> generate_thumbnail(Invoker invoker, std::string path, std::string output_path,
                                                             std::int64_t max_width, double time_seconds) {
  return native_call_as<ThumbnailResult>(std::move(invoker), "generate_thumbnail",
                                         nlohmann::json{{"path", std::move(path)},
                                                        {"output_path", std::move(output_path)},
                                                        {"max_width", max_width},
                                                        {"time_seconds", time_seconds}},
                                         read_thumbnail_result);
}

runtime::Task<AppResult<ThumbnailResult>> image_thumbnail(Invoker invoker, std::string path, std::string output_path,
                                                          std::int64_t max_width) {
  nlohmann::json params = {
      {"path", std::move(path)}, {"output_path", std::move(output_path)}, {"max_width", max_width}};
  return native_call_as<ThumbnailResult>(std::move(invoker), "image_thumbnail", std::move(params),
                                         read_thumbnail_result);
}

// Gives back the written file's path and size as the reply reports them, through the same reader
// as the thumbnails.
runtime::Task<AppResult<ThumbnailResult>> image_as_png(Invoker invoker, std::string path, std::string output_path,
                                                       std::optional<int> max_side) {
  nlohmann::json params = {{"path", std::move(path)}, {"output_path", std::move(output_path)}};
  // The key is written only when a limit was given; its absence asks for the whole picture. The
  // test is for presence, so a limit of 0 would still be sent.
  if (max_side) params["max_side"] = *max_side;
  return native_call_as<ThumbnailResult>(std::move(invoker), "image_as_png", std::move(params), read_thumbnail_result);
}

// A coroutine of its own, because it turns the reply into a status instead of a record.
runtime::Task<AppStatus> check_picture(Invoker invoker, std::string path) {
  nlohmann::json params = {{"path", std::move(path)}};
  // Only success or failure counts: the result value is dropped unread, so its shape cannot cause
  // an error.
  auto checked = co_await native_call(std::move(invoker), std::string("check_picture"), std::move(params));
  if (!checked) co_return std::unexpected(std::move(checked.error()));
  co_return AppStatus{};
}

// Success does not mean that a file was saved: callers must test path for a value. The native call
// is synchronous, so a blocking-pool thread stays taken until the native method returns.
runtime::Task<AppResult<SavedAs>> save_file_as(Invoker invoker, std::string path, std::string suggested_name) {
  return native_call_as<SavedAs>(
      std::move(invoker), "save_file_as",
      nlohmann::json{{"path", std::move(path)}, {"suggested_name", std::move(suggested_name)}}, read_saved_as);
}

// Returns the bare base64 record; to_thumbnail makes the data URL form from it.
runtime::Task<AppResult<NativeThumbnail>> display_thumbnail(Invoker invoker, std::uint32_t display_id,
                                                            std::int64_t max_width) {
  return native_call_as<NativeThumbnail>(std::move(invoker), "display_thumbnail",
                                         nlohmann::json{{"display_id", display_id}, {"max_width", max_width}},
                                         read_native_thumbnail);
}

runtime::Task<AppResult<NativeThumbnail>> window_thumbnail(Invoker invoker, std::uint32_t window_id,
                                                           std::int64_t max_width) {
  return native_call_as<NativeThumbnail>(std::move(invoker), "window_thumbnail",
                                         nlohmann::json{{"window_id", window_id}, {"max_width", max_width}},
                                         read_native_thumbnail);
}

// Like the display and window previews, one picture per call, with the same reply shape.
runtime::Task<AppResult<NativeThumbnail>> camera_preview_frame(Invoker invoker, std::string camera_id, bool mirror,
                                                               std::int64_t max_width) {
  return native_call_as<NativeThumbnail>(
      std::move(invoker), "camera_preview_frame",
      nlohmann::json{{"camera_id", std::move(camera_id)}, {"mirror", mirror}, {"max_width", max_width}},
      read_native_thumbnail);
}

}  // namespace kovane::native
