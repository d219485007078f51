// A recording shown as it is but larger than the export's box is scaled once, straight from the
// decoded picture into the export's size: the same pixels the ffmpeg tool's bicubic scale makes.
// A picture the recorder held over several frames is scaled once for all of them.

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "native/render/render_support.h"

namespace kovane::native {
namespace {

TEST(ScaledFrames, APictureShownAsItIsIsScaledOnceAsTheToolScalesIt) {
  testing::ScratchDir dir;
  const auto clip = dir.path() / "large.mp4";
  ASSERT_TRUE(testing::runFfmpeg(
      "-f lavfi -i testsrc2=size=1280x720:rate=10 -t 1 -c:v libx264 -qp 0 -preset ultrafast -pix_fmt yuv420p "
      "-colorspace bt709 -color_primaries bt709 -color_trc bt709 '" +
      clip.string() + "'"));
  const auto reference = dir.path() / "reference.yuv";
  ASSERT_TRUE(testing::runFfmpeg("-i '" + clip.string() +
                                 "' -frames:v 1 -vf scale=480:270:flags=bicubic -pix_fmt yuv420p -f rawvideo '" +
                                 reference.string() + "'"));
  std::string expected;
  {
    std::ifstream in(reference, std::ios::binary);
    expected.assign(std::istreambuf_iterator<char>(in), {});
  }
  ASSERT_EQ(expected.size(), 480u * 270 * 3 / 2);

  auto composition = testing::composeOrFail(clip.string(), testing::baseEdits());
  ASSERT_NE(composition, nullptr);
  render::FrameSource::Options options;
  options.clock.times = {0.0};
  options.width = 480;
  options.height = 270;
  auto frames = composition->frames(std::move(options));
  auto frame = frames->next();
  ASSERT_TRUE(frame && *frame);
  const render::YuvImage image = (*frame)->picture->view();
  ASSERT_EQ(image.width, 480);
  ASSERT_EQ(image.height, 270);
  // Every sample of every plane, the chroma planes after the luma, as the tool writes them.
  long differences = 0;
  int worst = 0;
  std::size_t at = 0;
  for (int plane = 0; plane < 3; ++plane) {
    const int w = plane == 0 ? 480 : 240;
    const int h = plane == 0 ? 270 : 135;
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x, ++at) {
        const int ours = image.planes[plane][y * image.strides[plane] + x];
        const int theirs = static_cast<unsigned char>(expected[at]);
        differences += ours != theirs;
        worst = std::max(worst, std::abs(ours - theirs));
      }
    }
  }
  EXPECT_EQ(differences, 0) << "largest difference " << worst;
}

TEST(ScaledFrames, APictureHeldOverSeveralFramesIsScaledOnce) {
  testing::ScratchDir dir;
  const auto clip = dir.path() / "repeats.mp4";
  ASSERT_TRUE(testing::writeClipWithRepeats(clip));
  auto composition = testing::composeOrFail(clip.string(), testing::baseEdits());
  ASSERT_NE(composition, nullptr);
  render::FrameSource::Options options;
  for (int i = 0; i < 30; ++i) options.clock.times.push_back(i / 10.0);
  options.width = 320;
  options.height = 240;
  auto source = composition->frames(std::move(options));
  std::vector<std::shared_ptr<ffmpeg::Picture>> pictures;
  for (;;) {
    auto frame = source->next();
    ASSERT_TRUE(frame) << frame.error().message;
    if (!*frame) break;
    ASSERT_NE((*frame)->picture, nullptr);
    EXPECT_EQ((*frame)->picture->width(), 320);
    pictures.push_back((*frame)->picture);
  }
  ASSERT_EQ(pictures.size(), 30u);
  // Nothing is decoded from 2.0 to 2.6 s: frames 20 to 25 show the picture of 1.9 s.
  for (std::size_t i = 1; i < pictures.size(); ++i) {
    const bool held = i >= 20 && i <= 25;
    EXPECT_EQ(pictures[i] == pictures[i - 1], held) << i;
  }
}

}  // namespace
}  // namespace kovane::native
