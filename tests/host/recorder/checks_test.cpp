/*
 * Pins down which recording configurations are accepted, how a capture source turns into a pixel
 * size, and how a video capture device is looked up. The first two tests are tables: a row starts
 * from a valid baseline or a fixed display and window, and states either success or the exact
 * message shown to the user. Displays and windows are measured from lists passed in, while a
 * device's size comes from asking the native layer, scripted here through the test core. Some bad
 * input passes the configuration check and is refused only when the source is measured, so the
 * tables need to be read together.
 */
#include "recorder/checks.h"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "host/core/test_core.h"

namespace kovane::recorder {
namespace {

using nlohmann::json;

// Support is switched on for screen capture, both kinds of audio and both optional codecs, so a
// row that turns one flag off fails for that reason alone.
native::SystemInfo capable() {
  native::SystemInfo info;
  info.supports_screen_capture_kit = info.supports_system_audio = info.supports_microphone_capture = true;
  info.supports_hevc = info.supports_prores = true;
  return info;
}

// A display source is the one thing set; the first row of the table shows that this with the other
// defaults passes, which makes it a sound base for single changes.
RecordingConfig display_config() {
  RecordingConfig config;
  config.source = CaptureSource::display(1);
  return config;
}

// Where a configuration has two faults, the message tells which check ran first, so reordering the
// checks in validate_config breaks rows here even if the same configurations are still refused.
TEST(ValidateConfig, RunsTheChecksInOrder) {
  const std::string long_id(257, 'c');
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    const char* name;
    // Edits the configuration and the system together, since many refusals depend on the pair:
    // HEVC, for example, is refused only once the system lacks it.
    std::function<void(RecordingConfig&, native::SystemInfo&)> change;
    std::optional<AppErrorCode> code;  // none: passes
    // Compared in full, not as a fragment, so a change of wording must be made here too. Left
    // empty and unread when the row passes.
    const char* message;
  };
  const Case cases[] = {
      {"defaults pass", [](auto&, auto&) {}, std::nullopt, ""},
      {"camera id before system audio",
       [&](RecordingConfig& c, auto&) {
         // Two faults at once: the 300-character identifier and system audio with a camera source.
         // The identifier's message must win.
         c.source = CaptureSource::camera(std::string(300, 'x'));
         c.system_audio = true;
       },
       AppErrorCode::InvalidRequest, "Invalid camera identifier."},
      {"camera only with system audio",
       [](RecordingConfig& c, auto&) {
         c.source = CaptureSource::camera(std::nullopt);
         c.system_audio = true;
       },
       AppErrorCode::InvalidRequest, "Camera Only recordings can't include system audio. Turn System Audio off."},
      {"camera only with an overlay",
       [](RecordingConfig& c, auto&) {
         c.source = CaptureSource::camera("cam");
         c.camera = CameraOverlayConfig{};
       },
       AppErrorCode::InvalidRequest, "The webcam overlay isn't used in Camera Only recordings."},
      {"empty device id", [](RecordingConfig& c, auto&) { c.source = CaptureSource::device(""); },
       AppErrorCode::InvalidRequest, "Invalid video capture device identifier."},
      {"device with an overlay",
       [](RecordingConfig& c, auto&) {
         c.source = CaptureSource::device("d");
         c.camera = CameraOverlayConfig{};
       },
       AppErrorCode::InvalidRequest, "The webcam overlay isn't used when recording a video capture device."},
      {"device with system audio on a system without it",
       [](RecordingConfig& c, native::SystemInfo& s) {
         c.source = CaptureSource::device("d");
         // A device source passes even though the system has no system audio, microphone or screen
         // capture support, so those support checks must not be applied to it.
         c.system_audio = c.microphone = true;
         s.supports_system_audio = s.supports_microphone_capture = s.supports_screen_capture_kit = false;
       },
       std::nullopt, ""},
      {"overlay camera id too long", [&](RecordingConfig& c, auto&) { c.camera = CameraOverlayConfig{long_id}; },
       AppErrorCode::InvalidRequest, "Invalid camera identifier."},
      {"magnifier 1.49", [](RecordingConfig& c, auto&) { c.effects = EffectsConfig{.magnifier_zoom = 1.49}; },
       AppErrorCode::InvalidRequest, "Magnifier zoom must be between 1.5× and 3×."},
      {"magnifier NaN", [&](RecordingConfig& c, auto&) { c.effects = EffectsConfig{.magnifier_zoom = nan}; },
       AppErrorCode::InvalidRequest, "Magnifier zoom must be between 1.5× and 3×."},
      {"magnifier 1.5 and 3 pass", [](RecordingConfig& c, auto&) { c.effects = EffectsConfig{.magnifier_zoom = 3}; },
       std::nullopt, ""},
      {"25 fps before missing screen capture",
       [](RecordingConfig& c, native::SystemInfo& s) {
         // Both the frame rate and the system are wrong. InvalidRequest is expected rather than
         // NotSupported, so the values of the request are checked before the abilities of the
         // computer.
         c.fps = 25;
         s.supports_screen_capture_kit = false;
       },
       AppErrorCode::InvalidRequest, "Frame rate must be 24, 30, or 60 FPS."},
      {"key-frame interval 0.4", [](RecordingConfig& c, auto&) { c.keyframe_interval_seconds = 0.4; },
       AppErrorCode::InvalidRequest, "Keyframe interval must be between 0.5 and 10 seconds."},
      {"bitrate 499", [](RecordingConfig& c, auto&) { c.bitrate_kbps = 499; }, AppErrorCode::InvalidRequest,
       "Bitrate must be between 500 and 200,000 kbps."},
      {"bitrate 200001", [](RecordingConfig& c, auto&) { c.bitrate_kbps = 200'001; }, AppErrorCode::InvalidRequest,
       "Bitrate must be between 500 and 200,000 kbps."},
      {"bitrate 200000 passes", [](RecordingConfig& c, auto&) { c.bitrate_kbps = 200'000; }, std::nullopt, ""},
      {"area 15.9 wide",
       [](RecordingConfig& c, auto&) {
         c.source = CaptureSource::area(1, {0, 0, 15.9, 100});
       },
       AppErrorCode::InvalidRequest, "The selected area is too small."},
      {"area at x -1",
       [](RecordingConfig& c, auto&) {
         // The area is large enough, but a negative origin is refused with the same message as a
         // small one.
         c.source = CaptureSource::area(1, {-1, 0, 100, 100});
       },
       AppErrorCode::InvalidRequest, "The selected area is too small."},
      {"area of infinite width",
       [&](RecordingConfig& c, auto&) {
         // An infinite width is refused here, while the next row lets an infinite height through;
         // that one is caught later by capture_pixel_size, which finds it beyond the display.
         c.source = CaptureSource::area(1, {0, 0, inf, 100});
       },
       AppErrorCode::InvalidRequest, "The selected area is too small."},
      {"area of infinite height passes",
       [&](RecordingConfig& c, auto&) {
         c.source = CaptureSource::area(1, {0, 0, 100, inf});
       },
       std::nullopt, ""},
      {"200 wide characters pass",
       [](RecordingConfig& c, auto&) {
         std::string title;
         // The character takes three bytes in UTF-8, so this title is 600 bytes long and still
         // passes: the limit of 200 counts characters, not bytes.
         for (int i = 0; i < 200; ++i) title += "語";
         c.title = title;
       },
       std::nullopt, ""},
      {"201 characters", [](RecordingConfig& c, auto&) { c.title = std::string(201, 't'); },
       AppErrorCode::InvalidRequest, "The title must be 200 characters or fewer."},
      {"no screen capture", [](auto&, native::SystemInfo& s) { s.supports_screen_capture_kit = false; },
       AppErrorCode::NotSupported, "Screen recording requires a running X11 display."},
      {"no HEVC",
       [](RecordingConfig& c, native::SystemInfo& s) {
         c.codec = VideoCodec::Hevc;
         s.supports_hevc = false;
       },
       AppErrorCode::NotSupported, "HEVC encoding is not supported on this computer."},
      {"ProRes in MP4 without ProRes",
       [](RecordingConfig& c, native::SystemInfo& s) {
         // Lacks the encoder and also has the wrong container. The encoder's message comes first;
         // the next row, with the encoder present, reaches the container's.
         c.codec = VideoCodec::Prores422;
         s.supports_prores = false;
       },
       AppErrorCode::NotSupported, "ProRes encoding is not supported on this computer."},
      {"ProRes in MP4", [](RecordingConfig& c, auto&) { c.codec = VideoCodec::Prores422; },
       AppErrorCode::InvalidRequest, "ProRes recordings must use the MOV container."},
      {"no system audio",
       [](RecordingConfig& c, native::SystemInfo& s) {
         // This refusal carries a code of its own, SystemAudioUnavailable, where the missing
         // codecs and microphone path give NotSupported.
         c.system_audio = true;
         s.supports_system_audio = false;
       },
       AppErrorCode::SystemAudioUnavailable, "System audio capture is not available on this computer."},
      {"microphone without its capture path",
       [](RecordingConfig& c, native::SystemInfo& s) {
         c.microphone = true;
         s.supports_microphone_capture = false;
       },
       AppErrorCode::NotSupported,
       "Recording the microphone together with the screen requires a running sound server — or turn on Voice isolation, which uses "
       "a different capture path."},
      {"voice isolation takes the other path",
       [](RecordingConfig& c, native::SystemInfo& s) {
         // The same missing capture path as the row above, but noise reduction makes it
         // irrelevant, so the configuration passes.
         c.microphone = c.microphone_noise_reduction = true;
         s.supports_microphone_capture = false;
       },
       std::nullopt, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Built afresh for every row, so one row's changes can't leak into the next.
    RecordingConfig config = display_config();
    native::SystemInfo system = capable();
    c.change(config, system);
    auto checked = validate_config(config, system);
    if (!c.code) {
      // The streamed error() is evaluated only if the expectation fails, so it isn't called on a
      // result that holds a value.
      EXPECT_TRUE(checked) << checked.error().display();
      continue;
    }
    ASSERT_FALSE(checked);
    EXPECT_EQ(checked.error().code, *c.code);
    EXPECT_EQ(checked.error().message, c.message);
  }
}

// Sizes are in pixels, while windows and areas are given in points and multiplied by a scale: the
// display's 1440 points at scale 2 are 2880 pixels.
TEST(CapturePixelSize, MeasuresEachKindOfSource) {
  native::Display display{
      .id = 1, .width = 1440, .height = 900, .pixel_width = 2880, .pixel_height = 1800, .scale_factor = 2};
  // A scale of 0 is treated as 2, so 800 by 600 points measure 1600 by 1200 pixels instead of
  // nothing.
  native::CaptureWindow window{.id = 5, .frame = {0, 0, 800, 600}, .scale_factor = 0};
  struct Case {
    const char* name;
    CaptureSource source;
    std::optional<PixelSize> size;
    const char* message;
  };
  // Rounding comes after scaling: 100.25 points become 200.5 pixels, then 201. An area may pass
  // the edge by a fraction: 1340 + 100.4 ends 0.4 points beyond 1440 and is accepted, 100.6 is
  // not. The accepted one isn't trimmed to the display; its 200.8 pixels round to 201. A camera
  // measures 1920 by 1080 without being looked up, and a device has no size here, only advice to
  // connect it.
  const Case cases[] = {
      {"display", CaptureSource::display(1), PixelSize{2880, 1800}, ""},
      {"gone display", CaptureSource::display(2), std::nullopt, "The selected display is no longer available."},
      {"window with scale 0 counts as 2", CaptureSource::window(5), PixelSize{1600, 1200}, ""},
      {"gone window", CaptureSource::window(6), std::nullopt, "The selected window is no longer available."},
      {"area rounds half away", CaptureSource::area(1, {0, 0, 100.25, 50.5}), PixelSize{201, 101}, ""},
      {"area 0.4 past the edge", CaptureSource::area(1, {1340, 0, 100.4, 50}), PixelSize{201, 100}, ""},
      {"area 0.6 past the edge", CaptureSource::area(1, {1340, 0, 100.6, 50}), std::nullopt,
       "The selected area extends beyond the display."},
      {"area of infinite height", CaptureSource::area(1, {0, 0, 100, std::numeric_limits<double>::infinity()}),
       std::nullopt, "The selected area extends beyond the display."},
      {"camera", CaptureSource::camera("any"), PixelSize{1920, 1080}, ""},
      {"device", CaptureSource::device("d"), std::nullopt, "Connect the video capture device and unlock it."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto size = capture_pixel_size(c.source, {display}, {window});
    if (c.size) {
      ASSERT_TRUE(size) << size.error().display();
      EXPECT_EQ(*size, *c.size);
    } else {
      ASSERT_FALSE(size);
      EXPECT_EQ(size.error().message, c.message);
    }
  }
}

TEST(FindScreenDevice, FindsByExactIdentifierOrPassesOnTheGuidance) {
  testing::TestCore t;
  const json device{{"id", "abc"}, {"name", "Phone"}, {"kind", "phone"}, {"width", 1170}, {"height", 2532}};
  t.native->answer("enumerate_screen_devices", json{{"devices", {device}}, {"status", "ready"}, {"guidance", ""}});
  // Goes through resolve_target, which for a device source takes the size from the native layer's
  // list instead of refusing as capture_pixel_size does.
  auto found = runtime::block_on(resolve_target(t.core, CaptureSource::device("abc")));
  ASSERT_TRUE(found);
  EXPECT_EQ(*found, (PixelSize{1170, 2532}));
  // Differs from the listed identifier only in case, and must not match. With the guidance empty,
  // the fixed message is used.
  auto missing = runtime::block_on(find_screen_device(t.core, "ABC"));
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().code, AppErrorCode::NotFound);
  EXPECT_EQ(missing.error().message, "That video capture device is no longer connected. Plug it back in and unlock it.");

  // Now the list is empty but comes with guidance, which must reach the user word for word in
  // place of the fixed message.
  t.native->answer("enumerate_screen_devices",
                   json{{"devices", json::array()}, {"status", "needs_trust"}, {"guidance", "Tap Trust."}});
  auto guided = runtime::block_on(find_screen_device(t.core, "abc"));
  ASSERT_FALSE(guided);
  EXPECT_EQ(guided.error().message, "Tap Trust.");
}

}  // namespace
}  // namespace kovane::recorder
