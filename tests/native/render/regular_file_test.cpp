#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <functional>
#include <thread>

#include "native/media_fixtures.h"
#include "platform/draw/PictureLoading.h"
#include "platform/ffmpeg/InputOpening.h"
#include "platform/image/ImageCodec.h"
#include "render/RegularFile.h"
#include "support/pace.h"

namespace kovane::native {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Runs `read` and reports whether it came back on its own. A reader that waits on a pipe for a
// writer is let go by opening the pipe's other end, so the test ends either way.
bool returnsWithoutWaiting(const std::function<void()>& read, const fs::path& pipe) {
  std::atomic<bool> returned = false;
  std::thread reader([&] {
    read();
    returned = true;
  });
  const bool alone = kovane::testing::wait_until([&] { return returned.load(); }, 5s);
  while (!returned) {
    const int writer = ::open(pipe.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (writer >= 0) ::close(writer);
    std::this_thread::sleep_for(10ms);
  }
  reader.join();
  return alone;
}

class RegularFiles : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new testing::ScratchDir();
    ASSERT_TRUE(
        testing::runFfmpeg("-f lavfi -i testsrc2=size=64x48:rate=10 -f lavfi -i sine=frequency=440 -t 1 "
                           "-c:v libx264 -pix_fmt yuv420p -c:a aac -shortest " +
                           (*dir_ / "clip.mp4").string()));
    auto png = image::encode(
        testing::viewOf(testing::rampPixels(8, 6, image::PixelFormat::rgb), 8, 6, image::PixelFormat::rgb),
        image::ImageKind::png);
    ASSERT_TRUE(png);
    std::ofstream(*dir_ / "still.png", std::ios::binary)
        .write(reinterpret_cast<const char*>(png->data()), static_cast<std::streamsize>(png->size()));
    ASSERT_EQ(::mkfifo((*dir_ / "pipe").c_str(), 0600), 0);
    fs::create_directory(*dir_ / "folder");
  }
  static void TearDownTestSuite() { delete dir_; }
  static testing::ScratchDir* dir_;
};
testing::ScratchDir* RegularFiles::dir_ = nullptr;

// Every way a user's file is opened for reading, on each kind of thing its path may name: a
// regular file opens, also through a link; a pipe (also through a link) and a folder are refused,
// and nothing waits for a pipe's writer.
TEST_F(RegularFiles, LinksAreFollowedAndOnlyRegularFilesOpen) {
  struct Reader {
    const char* name;
    const char* file;  // the regular file this reader reads
    std::function<bool(const fs::path&)> opens;
  };
  const Reader readers[] = {
      {"descriptor", "clip.mp4", [](const fs::path& p) { return render::openRegularFileForReading(p).has_value(); }},
      {"media", "clip.mp4", [](const fs::path& p) { return ffmpeg::probeMediaInfo(p).has_value(); }},
      {"image", "still.png", [](const fs::path& p) { return image::decodeImageFile(p).has_value(); }},
      {"picture", "still.png",
       [](const fs::path& p) { return draw::loadDownsampledPicture(p, true, FrameImageFit::fill, 8, 6).has_value(); }},
  };
  struct Kind {
    const char* name;
    std::function<fs::path(const Reader&)> make;  // the path to open
    bool opens;
  };
  int links = 0;
  const auto linkTo = [&](const fs::path& target) {
    const fs::path link = *dir_ / ("link-" + std::to_string(++links));
    fs::create_symlink(target, link);
    return link;
  };
  const Kind kinds[] = {
      {"regular file", [&](const Reader& r) { return *dir_ / r.file; }, true},
      {"link to a regular file", [&](const Reader& r) { return linkTo(*dir_ / r.file); }, true},
      {"link to a link to a regular file", [&](const Reader& r) { return linkTo(linkTo(*dir_ / r.file)); }, true},
      {"pipe", [&](const Reader&) { return *dir_ / "pipe"; }, false},
      {"link to a pipe", [&](const Reader&) { return linkTo(*dir_ / "pipe"); }, false},
      {"folder", [&](const Reader&) { return *dir_ / "folder"; }, false},
      {"link to nothing", [&](const Reader&) { return linkTo(*dir_ / "gone"); }, false},
  };
  for (const auto& reader : readers) {
    for (const auto& kind : kinds) {
      SCOPED_TRACE(std::string(reader.name) + ", " + kind.name);
      const fs::path path = kind.make(reader);
      bool opened = false;
      EXPECT_TRUE(returnsWithoutWaiting([&] { opened = reader.opens(path); }, *dir_ / "pipe"));
      EXPECT_EQ(opened, kind.opens);
    }
  }
}

}  // namespace
}  // namespace kovane::native
