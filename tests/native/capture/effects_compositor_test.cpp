// The effects drawn by Cairo land where, how strong and when the geometry says, over a copy of
// the captured picture.
#include <gtest/gtest.h>

#include <cmath>

#include "capture/EffectsCompositor.h"

namespace kovane::native {
namespace {

struct Pixel {
  int b, g, r;
};

// A frame filled with one grey, as the capture hands it over.
struct Frame {
  Frame(int w, int h, std::uint8_t grey, int padding = 0)
      : width(w), height(h), stride(w * 4 + padding), bytes(static_cast<std::size_t>(stride) * h, grey) {}
  BgraView view() { return {bytes.data(), width, height, stride}; }
  void paint(int x0, int x1, std::uint8_t value) {
    for (int y = 0; y < height; ++y) {
      for (int x = x0; x < x1; ++x) {
        for (int c = 0; c < 3; ++c) bytes[static_cast<std::size_t>(y) * stride + x * 4 + c] = value;
      }
    }
  }
  int width, height, stride;
  std::vector<std::uint8_t> bytes;
};

Pixel at(const BgraBuffer& buffer, int x, int y) {
  const auto* p = buffer.pixels.data() + static_cast<std::size_t>(y) * buffer.stride + x * 4;
  return {p[0], p[1], p[2]};
}

// Where `over` of `alpha` lands on `base`, in 8-bit steps.
int blend(int base, double over, double alpha) {
  return static_cast<int>(std::lround(base * (1 - alpha) + over * 255 * alpha));
}

constexpr Rect kArea{1000, 500, 200, 100};  // the captured area on screen, one pixel per point

struct Scene {
  explicit Scene(RecordingEffectsSettings settings, std::optional<Rect> shownArea = kArea) : area(shownArea) {
    EffectsCompositor::Inputs inputs;
    inputs.captureFrame = [this] { return this->area; };
    inputs.pointer = [this] { return pointer; };
    inputs.strokes = &strokes;
    inputs.keystrokes = keystrokes;
    inputs.labels = [this](const std::vector<KeystrokeMonitor::VisibleLabel>& visible, BgraView) {
      painted.push_back(visible);
    };
    auto made = EffectsCompositor::make(200, 100, settings, std::move(inputs));
    EXPECT_TRUE(made.has_value());
    compositor = std::move(*made);
  }
  std::optional<Rect> area;
  PointerState pointer{ScreenPoint{1100, 550}, false};
  AnnotationStore strokes;
  std::shared_ptr<KeystrokeMonitor> keystrokes;
  std::vector<std::vector<KeystrokeMonitor::VisibleLabel>> painted;
  std::unique_ptr<EffectsCompositor> compositor;
};

RecordingEffectsSettings only(bool RecordingEffectsSettings::*effect) {
  RecordingEffectsSettings s;
  s.*effect = true;
  s.magnifierZoom = 2;
  return s;
}

TEST(EffectsCompositor, TheHighlightIsAYellowDiscAroundThePointer) {
  Scene scene(only(&RecordingEffectsSettings::cursorHighlight));
  Frame frame(200, 100, 100);
  auto out = scene.compositor->render(frame.view(), 1.0);
  ASSERT_TRUE(out);
  const Pixel centre = at(*out, 100, 50);
  EXPECT_NEAR(centre.r, blend(100, 1.0, 0.32), 2);
  EXPECT_NEAR(centre.g, blend(100, 0.85, 0.32), 2);
  EXPECT_NEAR(centre.b, blend(100, 0.1, 0.32), 2);
  const Pixel outside = at(*out, 100 + 35, 50);  // beyond 34 points
  EXPECT_EQ(outside.r, 100);
  EXPECT_EQ(outside.b, 100);

  scene.pointer.pressed = true;
  out = scene.compositor->render(frame.view(), 1.1);
  EXPECT_NEAR(at(*out, 100, 50).r, blend(100, 1.0, 0.45), 2);
  // The captured picture itself is left as it was.
  EXPECT_EQ(frame.bytes[static_cast<std::size_t>(50) * frame.stride + 100 * 4 + 2], 100);
}

TEST(EffectsCompositor, AClickDrawsAWhiteRingThatIsGoneAfterHalfASecond) {
  Scene scene(only(&RecordingEffectsSettings::clickEffects));
  Frame frame(200, 100, 40);
  scene.pointer.pressed = true;
  auto out = scene.compositor->render(frame.view(), 5.0);
  ASSERT_TRUE(out);
  // At the press the ring's circle is 14.7 pixels out, at 0.9 opacity; its centre stays clear.
  // Pixels are sampled at their centres, half a pixel off the pointer's corner.
  const RingShape pressed{{100, 50}, 14.7, 3.5, 0.9};
  for (int dx : {0, 12, 14, 15, 17, 20}) {
    SCOPED_TRACE(dx);
    EXPECT_NEAR(at(*out, 100 + dx, 50).r, blend(40, 1.0, pressed.opacityAt(std::hypot(dx + 0.5, 0.5))), 2);
  }

  // The pointer leaves the area: the ring keeps growing, half as strong a quarter of a second on.
  scene.pointer.location = ScreenPoint{0, 0};
  out = scene.compositor->render(frame.view(), 5.25);
  const RingShape later{{100, 50}, (0.875 * 0.65 + 0.35) * 42, 3.5, 0.45};
  EXPECT_NEAR(at(*out, 100 + 38, 50).r, blend(40, 1.0, later.opacityAt(std::hypot(38.5, 0.5))), 2);
  EXPECT_EQ(at(*out, 100 + 30, 50).r, 40);
  scene.pointer.pressed = false;
  out = scene.compositor->render(frame.view(), 5.51);
  EXPECT_TRUE(scene.compositor->clickRings().clicks().empty());
  EXPECT_EQ(at(*out, 100 + 42, 50).r, 40);
}

TEST(EffectsCompositor, StrokesAreDrawnInTheirColourAndASinglePointIsADot) {
  Scene scene(RecordingEffectsSettings{});
  Frame frame(200, 100, 0);
  scene.strokes.beginStroke({1020, 520}, {1, 0, 0, 1}, 6);
  scene.strokes.beginStroke({1050, 580}, {0, 0, 1, 1}, 2);
  scene.strokes.addPoint({1150, 580});
  auto out = scene.compositor->render(frame.view(), 1.0);
  ASSERT_TRUE(out);
  const Pixel dot = at(*out, 20, 20);
  EXPECT_EQ(dot.r, 255);
  EXPECT_EQ(dot.b, 0);
  EXPECT_EQ(at(*out, 20 + 1, 20).r, 255);
  EXPECT_EQ(at(*out, 20 + 5, 20).r, 0);
  EXPECT_EQ(at(*out, 100, 80).b, 255);
  EXPECT_EQ(at(*out, 100, 83).b, 0);

  // Without an area there are no strokes.
  scene.area.reset();
  out = scene.compositor->render(frame.view(), 2.0);
  EXPECT_EQ(at(*out, 20, 20).r, 0);
}

TEST(EffectsCompositor, StrokesFollowTheStoreButRedrawAtMostTwentyTimesASecond) {
  Scene scene(RecordingEffectsSettings{});
  Frame frame(200, 100, 0);
  scene.strokes.beginStroke({1020, 520}, {0, 1, 0, 1}, 4);
  ASSERT_EQ(at(*scene.compositor->render(frame.view(), 1.0), 20, 20).g, 255);
  scene.strokes.beginStroke({1060, 520}, {0, 1, 0, 1}, 4);
  EXPECT_EQ(at(*scene.compositor->render(frame.view(), 1.02), 60, 20).g, 0);
  EXPECT_EQ(at(*scene.compositor->render(frame.view(), 1.06), 60, 20).g, 255);
  scene.strokes.clear();
  EXPECT_EQ(at(*scene.compositor->render(frame.view(), 1.07), 20, 20).g, 0);
}

TEST(EffectsCompositor, TheLensShowsTheFrameZoomedAboutThePointer) {
  Scene scene(only(&RecordingEffectsSettings::magnifier));
  scene.pointer.location = ScreenPoint{1100, 550};
  Frame frame(200, 100, 0);
  frame.paint(110, 200, 255);  // white from x = 110 on
  auto out = scene.compositor->render(frame.view(), 1.0);
  ASSERT_TRUE(out);
  // Zoom 2 about x = 100: the white edge moves from 110 to 120.
  EXPECT_EQ(at(*out, 115, 50).r, 0);
  EXPECT_EQ(at(*out, 125, 50).r, 255);
  EXPECT_EQ(at(*out, 5, 50).r, 0);
  // Outside the lens the frame is as it was.
  Frame plain(200, 100, 0);
  plain.paint(110, 200, 255);
  scene.pointer.location = ScreenPoint{0, 0};
  out = scene.compositor->render(plain.view(), 2.0);
  EXPECT_EQ(at(*out, 115, 50).r, 255);
}

// A picture of another size (a window that changed size) is fitted in with its aspect kept,
// between black bars, as it is without effects.
TEST(EffectsCompositor, APictureOfAnotherSizeIsFittedBetweenBars) {
  struct Case {
    const char* name;
    int width, height;
    int x;  // a column of the frame
    int red;
  };
  const Case cases[] = {
      {"the same shape fills the frame", 100, 50, 10, 30}, {"the same shape fills the frame", 100, 50, 190, 200},
      {"a square between bars", 100, 100, 20, 0},          {"a square between bars", 100, 100, 60, 30},
      {"a square between bars", 100, 100, 140, 200},       {"a square between bars", 100, 100, 180, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " at " + std::to_string(c.x));
    Scene scene(RecordingEffectsSettings{}, Rect{0, 0, double(c.width), double(c.height)});
    Frame picture(c.width, c.height, 30, 12);  // rows padded as a grabber may hand them
    picture.paint(c.width / 2, c.width, 200);
    auto out = scene.compositor->render(picture.view(), 1.0);
    ASSERT_TRUE(out);
    EXPECT_EQ(out->width, 200);
    EXPECT_NEAR(at(*out, c.x, 50).r, c.red, 2);
  }
}

TEST(EffectsCompositor, WithoutAnAreaOnlyKeyLabelsAreDrawn) {
  auto monitor = std::make_shared<KeystrokeMonitor>(false, nullptr);
  KeyPress press;
  press.control = true;
  press.characters = "c";
  monitor->handle(press, 9.5);
  RecordingEffectsSettings settings = only(&RecordingEffectsSettings::cursorHighlight);
  settings.keystrokes = true;
  std::vector<std::vector<KeystrokeMonitor::VisibleLabel>> painted;
  const auto plates = keyLabelPlates();
  auto made = EffectsCompositor::make(200, 100, settings,
                                      {[] { return std::optional<Rect>(); },
                                       [] {
                                         return PointerState{{{0, 0}}, true};
                                       },
                                       monitor,
                                       [&](const std::vector<KeystrokeMonitor::VisibleLabel>& visible, BgraView frame) {
                                         painted.push_back(visible);
                                         plates(visible, frame);
                                       }});
  ASSERT_TRUE(made);
  Frame frame(200, 100, 200);
  auto out = (*made)->render(frame.view(), 10.0);
  ASSERT_TRUE(out);
  ASSERT_EQ(painted.size(), 1u);
  EXPECT_EQ(painted[0], (std::vector<KeystrokeMonitor::VisibleLabel>{{"Ctrl+C", 1.0}}));
  // No highlight without an area; the label's dark plate sits at the bottom centre.
  EXPECT_EQ(at(*out, 0, 0).r, 200);
  EXPECT_EQ(at(*out, 100, 20).r, 200);
  int darkened = 0;
  for (int x = 40; x < 160; ++x) darkened += at(*out, x, 73).r < 100 ? 1 : 0;
  EXPECT_GT(darkened, 40);
  // Once the label has faded nothing is painted.
  out = (*made)->render(frame.view(), 12.0);
  EXPECT_EQ(painted.size(), 1u);
  EXPECT_EQ(at(*out, 100, 73).r, 200);
}

// Frames held downstream (waiting for the encoder) are not replaced by new memory without end:
// past a bound the compositor gives none, and a frame let go is the next one handed out.
TEST(EffectsCompositor, FramesComeFromABoundedPoolAndGoBackToIt) {
  Scene scene(RecordingEffectsSettings{});
  Frame frame(200, 100, 0);
  std::vector<std::shared_ptr<BgraBuffer>> held;
  while (held.size() < 100) {
    auto out = scene.compositor->render(frame.view(), static_cast<double>(held.size()));
    if (!out) break;
    held.push_back(std::move(out));
  }
  ASSERT_LT(held.size(), 100u);
  ASSERT_GE(held.size(), 2u);
  const BgraBuffer* returned = held.back().get();
  held.pop_back();
  EXPECT_EQ(scene.compositor->render(frame.view(), 200).get(), returned);
}

TEST(EffectsCompositor, ASizeWithoutPixelsHasNoBuffers) {
  auto made = EffectsCompositor::make(0, 100, RecordingEffectsSettings{}, {});
  ASSERT_FALSE(made);
  EXPECT_EQ(made.error().code, ErrorCode::encoderInitializationFailed);
  EXPECT_TRUE(made.error().message.starts_with("Could not allocate frame buffers for recording effects ("));
}

}  // namespace
}  // namespace kovane::native
