// A GIF is the same file FFmpeg's own palette graph makes of the same clip (fps, Lanczos scale,
// palettegen, paletteuse), on a clip with the recorder's repeats and gaps, whether its frames are
// kept packed between the two passes or rendered a second time.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "export/ExportJob.h"
#include "export/GifExport.h"
#include "native/render/render_support.h"

namespace kovane::native {
namespace {

namespace fs = std::filesystem;

std::string bytesOf(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

TEST(GifWriting, MatchesFfmpegsPaletteGraphWhetherFramesAreKeptOrRenderedAgain) {
  testing::ScratchDir dir;
  const auto clip = dir.path() / "repeats.mp4";
  ASSERT_TRUE(testing::writeClipWithRepeats(clip));
  const fs::path reference = dir.path() / "reference.gif";
  ASSERT_TRUE(testing::runFfmpeg(
      "-i '" + clip.string() +
      "' -vf 'fps=10,scale=480:-2:flags=lanczos,split[a][b];[a]palettegen[p];[b][p]paletteuse' -loop 0 '" +
      reference.string() + "'"));
  auto composition = testing::composeOrFail(clip.string(), testing::baseEdits());
  ASSERT_NE(composition, nullptr);
  struct Case {
    const char* name;
    std::size_t keptBytes;
  };
  const Case cases[] = {{"kept packed", kGifKeptBytes}, {"rendered again", 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path output = dir.path() / (std::string(c.name) + ".gif");
    ExportJob job(c.name, output);
    ASSERT_TRUE(job.prepare());
    const auto written = writeGif(job, *composition, gifSettings(10, 480), c.keptBytes);
    ASSERT_TRUE(written) << written.error().message;
    ASSERT_TRUE(job.deliver());
    EXPECT_TRUE(bytesOf(output) == bytesOf(reference));
  }
}

}  // namespace
}  // namespace kovane::native
