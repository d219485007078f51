/*
 * Fixes the JSON form of a recording configuration: which keys must be present, which faults the
 * reader names, and the exact text the writer produces. Reader tests start from a minimal valid
 * text and alter it, either through parsed JSON or by inserting raw text where parsed JSON
 * couldn't express the case. Writer tests compare whole strings, so key order and number format
 * count, then read the text back to show what survives the trip.
 */
#include "recorder/config_json.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace kovane::recorder {
namespace {

// The ten required keys of a configuration with `changes` merged in (a null removes a key),
// written in that order.
std::string config_text(std::string_view changes = "{}",
                        std::string_view source = R"({"type":"display","display_id":1})") {
  // Nine keys stand here and the source is added below as the tenth. The ordered kind of JSON
  // keeps insertion order, so the source comes last in the text.
  nlohmann::ordered_json config = nlohmann::ordered_json::parse(
      R"({"resolution":"1080p","fps":30,"quality":"high","codec":"h264","container":"mp4",)"
      R"("keyframe_interval_seconds":2,"system_audio":true,"microphone":false,"show_cursor":true})");
  config["source"] = nlohmann::ordered_json::parse(source);
  const auto edits = nlohmann::ordered_json::parse(changes);
  for (const auto& [key, value] : edits.items()) {
    // Since null means removal, this can't produce a key whose value is null, nor the same key
    // twice; rows that need those insert raw text after the opening brace.
    if (value.is_null()) {
      config.erase(key);
    } else {
      config[key] = value;
    }
  }
  return config.dump();
}

// Keys outside the required ten may be missing: optional values then read as none and the switches
// as false.
TEST(RecordingConfigReader, TheRequiredKeysAloneReadWithEveryOtherFieldEmpty) {
  auto config = deserialize_recording_config(config_text());
  ASSERT_TRUE(config) << config.error();
  EXPECT_EQ(config->source, CaptureSource::display(1));
  EXPECT_EQ(config->fps, 30u);
  EXPECT_EQ(config->keyframe_interval_seconds, 2.0);
  EXPECT_FALSE(config->bitrate_kbps);
  EXPECT_FALSE(config->microphone_id);
  EXPECT_FALSE(config->title);
  EXPECT_FALSE(config->camera);
  EXPECT_FALSE(config->effects);
  EXPECT_FALSE(config->microphone_noise_reduction);
  EXPECT_FALSE(config->smooth_cursor);
  EXPECT_FALSE(config->cursor_track);
}

TEST(RecordingConfigReader, RefusesWhatDoesNotReadAndSkipsUnknownKeys) {
  // Five of the six effects keys. One row completes it with keystrokes_all_keys and reads; another
  // leaves it as it is and must be told that key is missing.
  constexpr const char* kEffects =
      R"("cursor_highlight":true,"click_effects":false,"magnifier":false,"magnifier_zoom":2,"keystrokes":false)";
  struct Case {
    const char* name;
    std::string text;
    // A fragment looked for within the error, so the reader may add more around it, such as a
    // position.
    const char* fault;  // empty: reads
  };
  // Inserting at index 1 puts a key just after the opening brace, so the repeated row holds fps as
  // 60 and later as 30. A null is accepted for the optional bitrate but refused for a switch that
  // merely has a default. Display numbers are bounded by 32 unsigned bits: 4294967295 reads, one
  // more doesn't. A type that comes after its window_id still reads, so the source's keys can't be
  // interpreted strictly in order of arrival.
  const Case cases[] = {
      {"missing key named", config_text(R"({"keyframe_interval_seconds":null})"),
       "missing field `keyframe_interval_seconds`"},
      {"30.0 is not an integer", config_text(R"({"fps":30.0})"), "invalid type: floating point `30.0`, expected u32"},
      {"repeated key", config_text().insert(1, R"("fps":60,)"), "duplicate field `fps`"},
      {"bitrate null reads as none", config_text().insert(1, R"("bitrate_kbps":null,)"), ""},
      {"defaulted field refuses null", config_text().insert(1, R"("microphone_noise_reduction":null,)"),
       "invalid type: null, expected a boolean"},
      {"unknown keys at every level",
       config_text(std::string(R"({"extra":[1,{}],"effects":{)") + kEffects + R"(,"keystrokes_all_keys":true,"x":1}})",
                   R"({"type":"area","zzz":0,"display_id":1,"rect":{"x":0,"y":0,"width":20,"height":20,"d":1}})"),
       ""},
      {"effects missing a key", config_text(std::string(R"({"effects":{)") + kEffects + "}}"),
       "missing field `keystrokes_all_keys`"},
      {"capitalised source type", config_text("{}", R"({"type":"Display","display_id":1})"),
       "unknown variant `Display`, expected one of `display`, `window`, `area`, `camera`, `device`"},
      {"source without type", config_text("{}", R"({"display_id":1})"), "missing field `type`"},
      {"type may come last", config_text("{}", R"({"window_id":7,"type":"window"})"), ""},
      {"area missing height", config_text("{}", R"({"type":"area","display_id":1,"rect":{"x":0,"y":0,"width":20}})"),
       "missing field `height`"},
      {"negative display", config_text("{}", R"({"type":"display","display_id":-1})"),
       "invalid value: integer `-1`, expected u32"},
      {"display beyond u32", config_text("{}", R"({"type":"display","display_id":4294967296})"),
       "invalid value: integer `4294967296`, expected u32"},
      {"largest display", config_text("{}", R"({"type":"display","display_id":4294967295})"), ""},
      {"unknown codec", config_text(R"({"codec":"av1"})"), "unknown variant `av1`"},
      {"trailing text", config_text() + " x", "trailing"},
      {"not an object", "[]", "invalid type: sequence"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto config = deserialize_recording_config(c.text);
    if (std::string_view(c.fault).empty()) {
      EXPECT_TRUE(config) << config.error();
    } else {
      ASSERT_FALSE(config);
      EXPECT_NE(config.error().find(c.fault), std::string::npos) << c.fault << " in: " << config.error();
    }
  }
}

// Uses values away from the defaults, so that a field dropped by the writer or the reader shows up
// in the comparison at the end.
TEST(RecordingConfigWriter, WritesEighteenKeysInOrderAndReadsBackWithoutTheSeparateTrack) {
  RecordingConfig config;
  config.source = CaptureSource::area(3, Rect{1.5, 2, 640, 360});
  config.fps = 60;
  config.codec = VideoCodec::Hevc;
  config.container = ContainerFormat::Mov;
  config.title = "Demo";
  config.camera = CameraOverlayConfig{.camera_id = std::nullopt, .mirror = true, .separate_track = true};
  config.effects = EffectsConfig{.magnifier = true, .magnifier_zoom = 2.5};

  const std::string text = serialize_recording_config(config);
  // Absent values such as the bitrate are written as null rather than left out, and whole numbers
  // in floating-point fields keep a decimal, as in 2.0. The camera object has no separate_track
  // key.
  EXPECT_EQ(text,
            R"({"source":{"type":"area","display_id":3,"rect":{"x":1.5,"y":2.0,"width":640.0,"height":360.0}},)"
            R"("resolution":"1080p","fps":60,"quality":"high","codec":"hevc","container":"mov","bitrate_kbps":null,)"
            R"("keyframe_interval_seconds":2.0,"system_audio":false,"microphone":false,"microphone_id":null,)"
            R"("microphone_noise_reduction":false,"show_cursor":true,"smooth_cursor":false,"cursor_track":false,)"
            R"("title":"Demo","camera":{"camera_id":null,"mirror":true,"position":"bottom_right","shape":"circle",)"
            R"("size":"medium"},"effects":{"cursor_highlight":false,"click_effects":false,"magnifier":true,)"
            R"("magnifier_zoom":2.5,"keystrokes":false,"keystrokes_all_keys":false}})");
  // Counts top-level keys only; those inside source, camera and effects are not included.
  EXPECT_EQ(nlohmann::ordered_json::parse(text).size(), 18u);

  auto back = deserialize_recording_config(text);
  ASSERT_TRUE(back) << back.error();
  // The flag was set to true but isn't written, so it reads back as false. It is cleared here to
  // compare the rest.
  config.camera->separate_track = false;
  EXPECT_EQ(*back, config);
}

TEST(CaptureSourceWriter, PutsTheTypeFirstAndNamesAnAbsentCameraAsNull) {
  // A camera source without an identifier still writes the key, as null.
  EXPECT_EQ(serialize_capture_source(CaptureSource::camera(std::nullopt)), R"({"type":"camera","camera_id":null})");
  EXPECT_EQ(serialize_capture_source(CaptureSource::device("d1")), R"({"type":"device","device_id":"d1"})");
  auto back = deserialize_capture_source(serialize_capture_source(CaptureSource::window(9)));
  ASSERT_TRUE(back) << back.error();
  EXPECT_EQ(*back, CaptureSource::window(9));
}

}  // namespace
}  // namespace kovane::recorder
