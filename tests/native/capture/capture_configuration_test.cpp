// The checks and normalisation of a start request, in their order.
#include <gtest/gtest.h>

#include "capture/CaptureConfiguration.h"

namespace kovane::native::capture {
namespace {

// Builds one acceptable display request and lets table rows alter a fresh copy of it before
// CaptureConfiguration::make judges the result. One table covers requests that are refused, with
// the exact message, and the limits that are still accepted. The other covers requests that are
// accepted but adjusted, where a size is rounded or an extra that does not apply is dropped
// without an error. A last test checks perceivedLength by itself, on text whose bytes, code points
// and visible characters differ in number.
StartCaptureParams valid() {
  StartCaptureParams p;
  p.sessionId = "s-1";
  p.outputPath = "/tmp/capture.mp4";
  p.source.type = CaptureSource::Type::display;
  p.source.displayId = 1;
  p.video.width = 1920;
  p.video.height = 1080;
  p.video.fps = 30;
  p.video.codec = VideoCodec::h264;
  p.video.bitrate = 8'000'000;
  return p;
}

TEST(CaptureConfiguration, RefusesTheFirstFaultWithItsMessage) {
  struct Case {
    const char* name;
    // Applied to a fresh valid request, so apart from the first row, which sets two faults to show
    // their order, the reason for a refusal is the one named in the row.
    std::function<void(StartCaptureParams&)> change;
    const char* message;  // nullptr: accepted
  };
  // Exactly the longest device id that is accepted; one more character is refused.
  const std::string longId(256, 'd');
  const Case cases[] = {
      {"empty session id wins over a bad fps",
       [](auto& p) {
         // Both values are bad, and the message must be the one about the session id, so that
         // check has to come before the frame rate's.
         p.sessionId = "";
         p.video.fps = 0;
       },
       "session_id must not be empty"},
      {"relative output", [](auto& p) { p.outputPath = "capture.mp4"; }, "output_path must be an absolute POSIX path"},
      {"output through ..", [](auto& p) { p.outputPath = "/tmp/../etc/x.mp4"; },
       "output_path must be an absolute POSIX path"},
      {"width 0", [](auto& p) { p.video.width = 0; }, "video.width and video.height must be in 1...16384"},
      {"height 16385", [](auto& p) { p.video.height = 16385; }, "video.width and video.height must be in 1...16384"},
      {"fps 0", [](auto& p) { p.video.fps = 0; }, "video.fps must be in 1...240"},
      {"fps 241", [](auto& p) { p.video.fps = 241; }, "video.fps must be in 1...240"},
      {"fps 240", [](auto& p) { p.video.fps = 240; }, nullptr},
      {"prores in mp4",
       [](auto& p) {
         // The container is set here because valid() leaves it at its default, and the rule
         // depends on the pair.
         p.video.codec = VideoCodec::prores422;
         p.container = ContainerFormat::mp4;
       },
       "ProRes 422 requires the mov container"},
      {"prores in mov without bit rate",
       [](auto& p) {
         p.video.codec = VideoCodec::prores422;
         p.container = ContainerFormat::mov;
         // ProRes is accepted with no bit rate at all, while hevc without one is refused below.
         p.video.bitrate.reset();
       },
       nullptr},
      {"h264 bit rate 0", [](auto& p) { p.video.bitrate = 0; }, "video.bitrate must be a positive number for h264"},
      {"hevc without bit rate",
       [](auto& p) {
         p.video.codec = VideoCodec::hevc;
         p.video.bitrate.reset();
       },
       "video.bitrate must be a positive number for hevc"},
      {"device id of 256",
       [&](auto& p) {
         p.source.type = CaptureSource::Type::device;
         p.source.deviceId = longId;
       },
       nullptr},
      {"device id of 257",
       [&](auto& p) {
         p.source.type = CaptureSource::Type::device;
         p.source.deviceId = longId + "d";
       },
       "device_id must be a device identifier"},
      {"empty device id", [](auto& p) { p.source.type = CaptureSource::Type::device; },
       "device_id must be a device identifier"},
      {"camera with system audio",
       [](auto& p) {
         // System audio is refused for a camera source but accepted for a device source in the
         // next row, so the rule belongs to the camera alone and not to every source other than a
         // screen.
         p.source.type = CaptureSource::Type::camera;
         p.audio.systemAudio = true;
       },
       "Camera Only recordings can't capture system audio"},
      {"device with system audio",
       [](auto& p) {
         p.source.type = CaptureSource::Type::device;
         p.source.deviceId = "phone";
         p.audio.systemAudio = true;
       },
       nullptr},
      {"key frames every 0 s", [](auto& p) { p.video.keyframeIntervalSeconds = 0.0; },
       "video.keyframe_interval_seconds must be in (0, 60]"},
      {"key frames every 60.5 s", [](auto& p) { p.video.keyframeIntervalSeconds = 60.5; },
       "video.keyframe_interval_seconds must be in (0, 60]"},
      {"key frames every 60 s", [](auto& p) { p.video.keyframeIntervalSeconds = 60.0; }, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto params = valid();
    c.change(params);
    const auto config = CaptureConfiguration::make(params);
    if (c.message == nullptr) {
      EXPECT_TRUE(config) << config.error().message;
    } else {
      // Ends the test if the request was accepted, since there is no error to read in that case.
      ASSERT_FALSE(config);
      // Every refusal in the table carries the same code; only the message tells the faults apart.
      EXPECT_EQ(config.error().code, ErrorCode::invalidRequest);
      EXPECT_EQ(config.error().message, c.message);
    }
  }
}

// Each row must be accepted. What does not fit is changed or left out of the configuration, so a
// caller learns of it from the result and not from an error.
TEST(CaptureConfiguration, NormalisesSizesDefaultsAndSideTracks) {
  struct Case {
    const char* name;
    std::function<void(StartCaptureParams&)> change;
    std::function<void(const CaptureConfiguration&)> check;
  };
  const Case cases[] = {
      {"odd sizes round down to even, 1 becomes 2",
       [](auto& p) {
         // 1921 loses its odd pixel and becomes 1920. The height of 1 would round down to 0, so it
         // is raised to 2, the smallest even size.
         p.video.width = 1921;
         p.video.height = 1;
       },
       [](const auto& c) {
         EXPECT_EQ(c.width, 1920);
         EXPECT_EQ(c.height, 2);
       }},
      {"defaults", [](auto&) {},
       [](const auto& c) {
         // valid() sets none of these, so the values come from the defaults alone.
         EXPECT_EQ(c.keyframeIntervalSeconds, 2.0);
         EXPECT_TRUE(c.showCursor);
         EXPECT_FALSE(c.showToolbar);
         EXPECT_FALSE(c.compactToolbar);
         EXPECT_FALSE(c.hideMenuBar);
       }},
      {"a window never hides the menu bar",
       [](auto& p) {
         p.source.type = CaptureSource::Type::window;
         p.hideMenuBar = true;
       },
       [](const auto& c) { EXPECT_FALSE(c.hideMenuBar); }},
      {"an area may",
       [](auto& p) {
         p.source.type = CaptureSource::Type::area;
         p.hideMenuBar = true;
       },
       [](const auto& c) { EXPECT_TRUE(c.hideMenuBar); }},
      {"a relative cursor track path only drops the track", [](auto& p) { p.cursorTrackPath = "cursor.jsonl"; },
       [](const auto& c) { EXPECT_FALSE(c.cursorTrackURL); }},
      {"a keystroke track needs keystrokes on",
       [](auto& p) {
         // The path is absolute, unlike the cursor track's above, so what drops this track is that
         // the effects do not have keystrokes turned on.
         p.keystrokeTrackPath = "/tmp/keys.jsonl";
         p.effects = RecordingEffectsSettings{};
       },
       [](const auto& c) { EXPECT_FALSE(c.keystrokeTrackURL); }},
      {"a camera track needs the camera",
       [](auto& p) {
         // Both paths are absolute and valid() sets no camera, so the missing camera is what drops
         // the pair.
         p.cameraTrack = CameraTrackPaths{"/tmp/s.mp4", "/tmp/c.mp4"};
       },
       [](const auto& c) { EXPECT_FALSE(c.cameraTrack); }},
      {"a camera source keeps none of the screen's extras",
       [](auto& p) {
         // Paths are absolute and keystrokes are on, so the rules of the rows above do not explain
         // the dropped tracks; the camera source does.
         p.source.type = CaptureSource::Type::camera;
         p.camera = CameraOverlaySettings{};
         p.effects = RecordingEffectsSettings{.keystrokes = true};
         p.cursorTrackPath = "/tmp/c.jsonl";
         p.keystrokeTrackPath = "/tmp/k.jsonl";
         p.hideMenuBar = true;
       },
       [](const auto& c) {
         EXPECT_FALSE(c.camera);
         EXPECT_FALSE(c.effects);
         EXPECT_FALSE(c.cursorTrackURL);
         EXPECT_FALSE(c.keystrokeTrackURL);
         EXPECT_FALSE(c.hideMenuBar);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto params = valid();
    c.change(params);
    const auto config = CaptureConfiguration::make(params);
    // Must come before the check, which dereferences the configuration.
    ASSERT_TRUE(config) << config.error().message;
    c.check(*config);
  }
}

// Counts what a reader sees as one character, not bytes or code points. The flag is 8 bytes and 2
// code points, the woman with a laptop 11 bytes and 3 code points, and each counts as 1. The last
// row is 5 bytes but 3 characters, so joining must not go too far either.
TEST(CaptureConfiguration, CountsCharactersAsReadersDo) {
  struct Case {
    const char* text;
    std::size_t length;
  };
  const Case cases[] = {
      {"abc", 3},
      {"e\xCC\x81", 1},                                     // e + combining acute
      {"\xF0\x9F\x87\xAB\xF0\x9F\x87\xB7", 1},              // a flag: two regional indicators
      {"\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x92\xBB", 1},  // woman, joiner, laptop
      {"\xC3\xA9t\xC3\xA9", 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(perceivedLength(c.text), c.length);
  }
}

}  // namespace
}  // namespace kovane::native::capture
