// The burnt-in camera: where it sits for every size and corner, its shape and border on a real
// frame, and what a hidden overlay or a stale camera leaves.
#include <gtest/gtest.h>

#include <thread>

#include "capture/CameraOverlay.h"
#include "capture/SyntheticCamera.h"

namespace kovane::native {
namespace {

using P = CameraOverlayPosition;
using S = CameraOverlayShape;
using Z = CameraOverlaySize;

TEST(CameraOverlay, RectangleBorderAndCornerForEachSizeAndCorner) {
  struct Case {
    int width, height;
    P position;
    S shape;
    Z size;
    Rect rect;  // origin bottom-left
    int margin, border, radius;
  };
  const Case cases[] = {
      {1920, 1080, P::topRight, S::circle, Z::medium, {1580, 740, 302, 302}, 38, 5, 0},
      {1920, 1080, P::bottomRight, S::roundedRectangle, Z::large, {1363, 38, 519, 389}, 38, 9, 62},
      {1280, 720, P::topLeft, S::square, Z::small, {25, 551, 144, 144}, 25, 3, 0},
      {1280, 720, P::bottomLeft, S::circle, Z::small, {25, 25, 144, 144}, 25, 3, 0},
      {1080, 1920, P::topLeft, S::circle, Z::large, {38, 1493, 389, 389}, 38, 7, 0},
      {100, 60, P::bottomRight, S::square, Z::small, {86, 2, 12, 12}, 2, 2, 0},  // the border stays 2 wide
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " " << int(c.position));
    const auto g = overlayGeometry(c.width, c.height, c.position, c.shape, c.size);
    EXPECT_EQ(g.rect, c.rect);
    EXPECT_EQ(g.topLeft, (Rect{c.rect.x, c.height - c.rect.y - c.rect.height, c.rect.width, c.rect.height}));
    EXPECT_EQ(g.margin, c.margin);
    EXPECT_EQ(g.borderWidth, c.border);
    EXPECT_EQ(g.cornerRadius, c.radius);
  }
}

TEST(CameraOverlay, CameraIsCutToTheOverlaysShapeFromItsCentre) {
  struct Case {
    double u, v, aspect;
    Rect crop;
  };
  const Case cases[] = {
      {1920, 1080, 1, {420, 0, 1080, 1080}},     // 16:9 under a circle: the centre square
      {1080, 1920, 1, {0, 420, 1080, 1080}},     // portrait camera
      {1280, 720, 4.0 / 3, {160, 0, 960, 720}},  // rounded rectangle
      {640, 480, 4.0 / 3, {0, 0, 640, 480}},     // already 4:3
      {0, 720, 1, {0, 0, 0, 720}},               // nothing to cut
  };
  for (const auto& c : cases) EXPECT_EQ(aspectFillCrop(c.u, c.v, c.aspect), c.crop);
}

struct Frame {
  std::vector<std::uint8_t> pixels;
  int width, height;
  explicit Frame(int w, int h, std::uint8_t grey = 40) : pixels(std::size_t(w) * h * 4, grey), width(w), height(h) {}
  BgraView view() { return {pixels.data(), width, height, width * 4}; }
  std::array<int, 3> at(int x, int y) const {
    const auto* p = &pixels[(std::size_t(y) * width + x) * 4];
    return {p[0], p[1], p[2]};
  }
};

CameraFrame greenLeftRedRight(int w, int h) {
  CameraFrame f{RawPictureFormat::bgrx, w, h, w * 4, std::vector<std::uint8_t>(std::size_t(w) * h * 4), 0, 1};
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      auto* p = &f.bytes[(std::size_t(y) * w + x) * 4];
      p[1] = x < w / 2 ? 255 : 0;
      p[2] = x < w / 2 ? 0 : 255;
    }
  return f;
}

TEST(CameraOverlay, DrawsTheCameraInsideItsShapeWithABorder) {
  for (bool mirror : {false, true}) {
    SCOPED_TRACE(mirror);
    CameraOverlaySettings settings{std::nullopt, mirror, P::topRight, S::circle, Z::medium};
    auto compositor = OverlayCompositor::make(1920, 1080, settings);
    ASSERT_TRUE(compositor);
    Frame frame(1920, 1080);
    const auto camera = greenLeftRedRight(1280, 720);
    (*compositor)->drawOnto(frame.view(), &camera);
    // The circle: x 1580...1882, y 38...340 from the top, centre (1731, 189).
    const auto left = frame.at(1731 - 60, 189);
    const auto right = frame.at(1731 + 60, 189);
    EXPECT_EQ(left, (mirror ? std::array{0, 0, 255} : std::array{0, 255, 0}));
    EXPECT_EQ(right, (mirror ? std::array{0, 255, 0} : std::array{0, 0, 255}));
    // The square's corner is outside the circle and its border: the screen shows.
    EXPECT_EQ(frame.at(1582, 40), (std::array{40, 40, 40}));
    // The border ring just outside the circle, to the left of its centre.
    const auto ring = frame.at(1580 - 3, 189);
    EXPECT_GT(ring[0], 200);
    // Far from the overlay nothing changed.
    EXPECT_EQ(frame.at(100, 900), (std::array{40, 40, 40}));
  }
}

TEST(CameraOverlay, HiddenOrStaleCameraLeavesTheFrame) {
  SyntheticCameraOptions options;
  options.green = 255;
  options.width = 64, options.height = 36, options.fps = 20;
  options.stall = true;  // pictures for the first second only
  CameraOverlaySettings settings{std::nullopt, false, P::bottomLeft, S::square, Z::large};
  auto pipeline = CameraOverlayPipeline::make(settings, 640, 360, CameraFeed::over(makeSyntheticStream(options)));
  ASSERT_TRUE(pipeline);
  ASSERT_TRUE((*pipeline)->feed().start(1));
  const auto g = (*pipeline)->compositor().geometry();
  const int cx = int(g.topLeft.x + g.topLeft.width / 2), cy = int(g.topLeft.y + g.topLeft.height / 2);

  Frame shown(640, 360);
  (*pipeline)->drawOnto(shown.view());
  EXPECT_EQ(shown.at(cx, cy), (std::array{0, 255, 0}));

  EXPECT_TRUE((*pipeline)->setVisible(false));
  EXPECT_FALSE((*pipeline)->setVisible(false));
  Frame hidden(640, 360);
  (*pipeline)->drawOnto(hidden.view());
  EXPECT_EQ(hidden.at(cx, cy), (std::array{40, 40, 40}));

  (*pipeline)->setVisible(true);
  std::this_thread::sleep_for(std::chrono::milliseconds(2200));  // the camera has stalled for over a second
  Frame stale(640, 360);
  (*pipeline)->drawOnto(stale.view());
  EXPECT_EQ(stale.at(cx, cy), (std::array{40, 40, 40}));
  (*pipeline)->feed().stop();
}

}  // namespace
}  // namespace kovane::native
