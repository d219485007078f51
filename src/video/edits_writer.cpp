/*
 * Turns the edit document, and some of its members on their own, into JSON. video_edits_to_value
 * starts from an empty object and hands it to helpers, which build an array or object of their own
 * and move it in under a fixed key. The helpers share no state, so their order matters only where
 * the result is an ordered_json, which keeps keys as inserted, while plain json sorts them. The
 * frame and cursor writers are templates over the JSON type, so one list of fields serves both
 * forms.
 */
#include "video/edits_writer.h"

#include "video/value_fields.h"

namespace kovane::video {
namespace {

using nlohmann::json;

// An array with room for its records: a document can hold thousands of captions.
json array_for(std::size_t count) {
  // Starting from json::array() matters twice: a default json is null, on which get_ref to an
  // array throws, and an empty list has to come out as [] and not as null.
  json out = json::array();
  out.get_ref<json::array_t&>().reserve(count);
  return out;
}

template <class Json>
Json rect_value(const CropRect& rect) {
  // The four numbers go out as they are, so the negative width or height of an arrow survives.
  Json out = Json::object();
  value_field_f64(out, "x", rect.x);
  value_field_f64(out, "y", rect.y);
  value_field_f64(out, "width", rect.width);
  value_field_f64(out, "height", rect.height);
  return out;
}

void value_field_rect(json& object, const CropRect& rect) {
  object["rect"] = rect_value<json>(rect);
}

// Visits the variant and writes a "kind" tag followed by the fields of that alternative. The tag
// goes in first so that an ordered_json lists it before them; a gradient then reads kind, from,
// to, angle, where plain json gives angle, from, kind, to.
template <class Json>
Json background_value(const FrameBackground& background) {
  Json out = Json::object();
  std::visit(
      [&](const auto& b) {
        using B = std::decay_t<decltype(b)>;
        if constexpr (std::is_same_v<B, SolidBackground>) {
          value_field_tag(out, "kind", "solid");
          value_field_string(out, "color", b.color);
        } else if constexpr (std::is_same_v<B, GradientBackground>) {
          value_field_tag(out, "kind", "gradient");
          value_field_string(out, "from", b.from);
          value_field_string(out, "to", b.to);
          value_field_f64(out, "angle", b.angle);
        } else if constexpr (std::is_same_v<B, ImageBackground>) {
          value_field_tag(out, "kind", "image");
          value_field_string(out, "path", b.path);
          value_field_enum(out, "fit", b.fit);
          value_field_f64(out, "blur", b.blur);
          value_field_string(out, "color", b.color);
        } else {
          // This branch takes whatever the tests above don't name. A new background type would
          // compile and be written as transparent until it gets a branch of its own.
          value_field_tag(out, "kind", "transparent");
        }
      },
      background);
  return out;
}

// Ranges keep the order of the vector; nothing is sorted or merged on the way out.
void value_field_time_ranges(json& object, const std::vector<TimeRange>& ranges) {
  json out = array_for(ranges.size());
  for (const auto& range : ranges) {
    json item = json::object();
    value_field_f64(item, "start", range.start);
    value_field_f64(item, "end", range.end);
    out.push_back(std::move(item));
  }
  object["cuts"] = std::move(out);
}

void value_field_titles(json& object, const std::vector<TitleOverlay>& titles) {
  json out = array_for(titles.size());
  for (const auto& title : titles) {
    json item = json::object();
    json_field_str(item, "text", title.text);
    value_field_f64(item, "start", title.start);
    value_field_f64(item, "end", title.end);
    value_field_enum(item, "position", title.position);
    value_field_enum(item, "size", title.size);
    out.push_back(std::move(item));
  }
  object["titles"] = std::move(out);
}

void value_field_frame(json& object, const std::optional<FrameStyle>& frame) {
  // The optional is passed whole, so a document without a frame still gets the key, holding null.
  object["frame"] = frame_style_value<json>(frame);
}

void value_field_zooms(json& object, const std::vector<ZoomSegment>& zooms) {
  json out = array_for(zooms.size());
  for (const auto& zoom : zooms) {
    json item = json::object();
    value_field_f64(item, "start", zoom.start);
    value_field_f64(item, "end", zoom.end);
    // Nests the zoomed area under "rect", the same shape a mark uses, so a change to rect_value
    // reaches zooms, marks and the crop alike.
    value_field_rect(item, zoom.rect);
    value_field_enum(item, "easing", zoom.easing);
    out.push_back(std::move(item));
  }
  object["zooms"] = std::move(out);
}

void value_field_speed_regions(json& object, const std::vector<SpeedRegion>& regions) {
  json out = array_for(regions.size());
  for (const auto& region : regions) {
    json item = json::object();
    value_field_f64(item, "start", region.start);
    value_field_f64(item, "end", region.end);
    value_field_f64(item, "speed", region.speed);
    out.push_back(std::move(item));
  }
  object["speed_regions"] = std::move(out);
}

void value_field_regions(json& object, const std::vector<VideoRegion>& regions) {
  json out = array_for(regions.size());
  for (const auto& region : regions) {
    json item = json::object();
    value_field_enum(item, "kind", region.kind);
    value_field_f64(item, "start", region.start);
    value_field_f64(item, "end", region.end);
    value_field_rect(item, region.rect);
    value_field_opt_string(item, "color", region.color);
    value_field_opt_string(item, "text", region.text);
    out.push_back(std::move(item));
  }
  object["regions"] = std::move(out);
}

void value_field_edits_camera_shape(json& object, CameraOverlayShape shape) {
  value_field_enum(object, "shape", shape);
}

// The key is written only when the layout cuts in.
void value_field_bool_checked(json& object, std::string_view key, bool value) {
  // A false value leaves no trace in the object, so whoever reads the layout has to take a missing
  // key as false.
  if (value) value_field_bool(object, key, true);
}

void value_field_camera_layouts(json& object, const std::vector<CameraLayout>& layouts) {
  json out = array_for(layouts.size());
  for (const auto& layout : layouts) {
    json item = json::object();
    value_field_f64(item, "start", layout.start);
    value_field_f64(item, "end", layout.end);
    value_field_enum(item, "kind", layout.kind);
    value_field_enum(item, "side", layout.side);
    value_field_bool_checked(item, "cut_in", layout.cut_in);
    out.push_back(std::move(item));
  }
  object["layouts"] = std::move(out);
}

// Left out when the camera has no background blur.
void value_field_background_blur(json& object, const std::optional<BackgroundBlur>& blur) {
  // Shares its object with the public background_blur_to_value, so the blur has the same fields
  // inside a camera and on its own.
  if (blur) object["background_blur"] = background_blur_to_value(*blur);
}

// Without a camera the key is still written, as null. With one, the nested objects are finished
// first and moved in, and the key is set once at the end.
void value_field_camera_edits(json& object, const std::optional<CameraEdits>& camera) {
  if (!camera) {
    object["camera"] = nullptr;
    return;
  }
  json out = json::object();
  json placement = json::object();
  value_field_f64(placement, "x", camera->placement.x);
  value_field_f64(placement, "y", camera->placement.y);
  value_field_f64(placement, "size", camera->placement.size);
  out["placement"] = std::move(placement);
  value_field_edits_camera_shape(out, camera->shape);
  value_field_bool(out, "border", camera->border);
  value_field_f64(out, "shadow", camera->shadow);
  value_field_bool(out, "mirror", camera->mirror);
  value_field_camera_layouts(out, camera->layouts);
  value_field_f64(out, "transition", camera->transition);
  // The one camera member that may be missing. An empty list of layouts, by contrast, is still
  // written as [].
  value_field_background_blur(out, camera->background_blur);
  object["camera"] = std::move(out);
}

void value_field_fades(json& object, const AudioFades& fades) {
  json out = json::object();
  value_field_f64(out, "fade_in", fades.fade_in);
  value_field_f64(out, "fade_out", fades.fade_out);
  value_field_f64(out, "cut_fade", fades.cut_fade);
  object["fades"] = std::move(out);
}

// No ducking is written as an explicit null, unlike the camera's background blur, whose key is
// dropped. The two conventions must not be swapped, since the decoder expects each member in its
// own form.
void value_field_duck(json& object, const std::optional<MusicDuck>& duck) {
  if (!duck) {
    object["duck"] = nullptr;
    return;
  }
  json out = json::object();
  value_field_f64(out, "amount", duck->amount);
  value_field_f64(out, "threshold_db", duck->threshold_db);
  object["duck"] = std::move(out);
}

void value_field_music(json& object, const MusicTrack& music) {
  // The track converts to a filled optional here, so this call can't yield null; the document's
  // caller drops the key when there is no music.
  object["music"] = music_track_to_value(music);
}

// Builds the segments and the style apart, then joins them with the burn-in flag. The style is
// written even when there are no segments, which then appear as [].
void value_field_captions(json& object, const CaptionTrack& captions) {
  json segments = array_for(captions.segments.size());
  for (const auto& segment : captions.segments) {
    json item = json::object();
    value_field_f64(item, "start", segment.start);
    value_field_f64(item, "end", segment.end);
    json_field_str(item, "text", segment.text);
    segments.push_back(std::move(item));
  }
  json style = json::object();
  value_field_enum(style, "size", captions.style.size);
  value_field_enum(style, "position", captions.style.position);
  value_field_bool(style, "box", captions.style.box);
  value_field_enum(style, "font", captions.style.font);
  json out = json::object();
  out["segments"] = std::move(segments);
  out["style"] = std::move(style);
  value_field_bool(out, "burn_in", captions.burn_in);
  object["captions"] = std::move(out);
}

void value_field_keystrokes(json& object, const ExportKeystrokes& keystrokes) {
  json out = json::object();
  json_field_str(out, "track_path", keystrokes.track_path);
  // The library turns the vector of numbers into a JSON array, so an empty list gives [] and the
  // key is still there.
  out["hidden"] = keystrokes.hidden;
  object["keystrokes"] = std::move(out);
}

}  // namespace

json crop_rect_to_value(const CropRect& rect) {
  return rect_value<json>(rect);
}

json background_blur_to_value(const BackgroundBlur& blur) {
  json out = json::object();
  value_field_f64(out, "strength", blur.strength);
  value_field_enum(out, "quality", blur.quality);
  return out;
}

// Takes an optional so that a caller holding no music gets a JSON null instead of an object with
// default values.
json music_track_to_value(const std::optional<MusicTrack>& music) {
  if (!music) return nullptr;
  json out = json::object();
  json_field_str(out, "path", music->path);
  value_field_f64(out, "volume", music->volume);
  value_field_f64(out, "fade_in", music->fade_in);
  value_field_f64(out, "fade_out", music->fade_out);
  value_field_bool(out, "repeat", music->repeat);
  value_field_f64(out, "offset", music->offset);
  value_field_duck(out, music->duck);
  return out;
}

template <class Json>
Json frame_style_value(const std::optional<FrameStyle>& frame) {
  if (!frame) return nullptr;
  Json out = Json::object();
  // A background is always present because the variant has no empty state by default: an untouched
  // frame style writes a solid "#000000".
  out["background"] = background_value<Json>(frame->background);
  value_field_f64(out, "padding", frame->padding);
  value_field_f64(out, "radius", frame->radius);
  value_field_f64(out, "shadow", frame->shadow);
  value_field_opt_f64(out, "aspect", frame->aspect);
  // The device key appears only when a device is set, while "aspect" just above is written in
  // either case.
  if (frame->device) value_field_device(out, *frame->device);
  return out;
}

template <class Json>
Json cursor_style_value(const std::optional<CursorStyle>& cursor) {
  // Null stands for no cursor style at all. It differs from a style whose "draw" is false, which
  // is still written in full.
  if (!cursor) return nullptr;
  Json out = Json::object();
  value_field_bool(out, "draw", cursor->draw);
  value_field_f64(out, "smoothing", cursor->smoothing);
  value_field_f64(out, "size", cursor->size);
  value_field_opt_f64(out, "hide_idle_seconds", cursor->hide_idle_seconds);
  value_field_bool(out, "motion_blur", cursor->motion_blur);
  value_field_enum(out, "look", cursor->look);
  return out;
}

template <class Json>
void value_field_cursor(Json& object, const std::optional<CursorStyle>& cursor) {
  object["cursor"] = cursor_style_value<Json>(cursor);
}

// The template bodies live in this file, so other files can link only against the instantiations
// listed here. Using a third JSON type would compile against the header and then fail at link
// time, unless it is added to this list for each template it needs.
template json frame_style_value<json>(const std::optional<FrameStyle>&);
template nlohmann::ordered_json frame_style_value<nlohmann::ordered_json>(const std::optional<FrameStyle>&);
template json cursor_style_value<json>(const std::optional<CursorStyle>&);
template nlohmann::ordered_json cursor_style_value<nlohmann::ordered_json>(const std::optional<CursorStyle>&);
template void value_field_cursor<json>(json&, const std::optional<CursorStyle>&);
template void value_field_cursor<nlohmann::ordered_json>(nlohmann::ordered_json&, const std::optional<CursorStyle>&);

json frame_style_to_value(const std::optional<FrameStyle>& frame) {
  return frame_style_value<json>(frame);
}

// Eleven keys are always present: a default document gives empty arrays for cuts, titles, zooms,
// speed_regions and regions, 1 for speed and volume, and null for crop, frame, cursor and camera.
// The other four appear only when set.
json video_edits_to_value(const VideoEdits& edits) {
  json out = json::object();
  value_field_time_ranges(out, edits.cuts);
  value_field_f64(out, "speed", edits.speed);
  value_field_f64(out, "volume", edits.volume);
  // Spelling out json(nullptr) gives both arms of the conditional the same type.
  out["crop"] = edits.crop ? crop_rect_to_value(*edits.crop) : json(nullptr);
  value_field_titles(out, edits.titles);
  value_field_frame(out, edits.frame);
  value_field_zooms(out, edits.zooms);
  value_field_cursor(out, edits.cursor);
  value_field_speed_regions(out, edits.speed_regions);
  value_field_regions(out, edits.regions);
  value_field_camera_edits(out, edits.camera);
  // From here on an unset member leaves its key out instead of writing null, so these tests can't
  // be replaced by passing the optional down.
  if (edits.fades) value_field_fades(out, *edits.fades);
  if (edits.music) value_field_music(out, *edits.music);
  if (edits.captions) value_field_captions(out, *edits.captions);
  if (edits.keystrokes) value_field_keystrokes(out, *edits.keystrokes);
  return out;
}

}  // namespace kovane::video
