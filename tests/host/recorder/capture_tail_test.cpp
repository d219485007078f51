// The broken tail of a capture that no finish completed: crafted files for each way a fragment can
// be cut off, and a real fragmented movie cut short, decoded before and after by ffmpeg.
#include "recorder/capture_tail.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "host/database/temp_dir.h"
#include "native/child_process.h"
#include "native/media_fixtures.h"
#include "native/media_probe.h"

namespace kovane::recorder {
namespace {

namespace fs = std::filesystem;

std::string be32(std::uint64_t v) {
  std::string out(4, '\0');
  for (int i = 0; i < 4; ++i) out[i] = static_cast<char>(v >> (24 - 8 * i));
  return out;
}

std::string box(const std::string& type, const std::string& body) {
  return be32(body.size() + 8) + type + body;
}

// A box whose size is written in the 64-bit field.
std::string wide_box(const std::string& type, const std::string& body) {
  return be32(1) + type + be32(0) + be32(body.size() + 16) + body;
}

std::string bytes(std::size_t n, char fill = '\x11') {
  return std::string(n, fill);
}

// What a capture starts with: its file type, a first index that says the movie comes in
// fragments, and the room kept for the whole index.
const std::string kHeader = box("ftyp", "isom" + bytes(12)) +
                            box("moov", box("mvhd", bytes(100)) + box("mvex", box("trex", bytes(24)))) +
                            box("free", bytes(200, '\0'));
const std::string kFragment = box("moof", box("mfhd", bytes(8)) + box("traf", bytes(40))) + box("mdat", bytes(3000));
const std::string kLastMoof = box("moof", box("mfhd", bytes(8)) + box("traf", bytes(40)));

std::string head(const std::string& text, std::size_t n) {
  return text.substr(0, n);
}

// Writes `bytes` as the capture and cuts its tail.
AppResult<std::uint64_t> cut_capture(const fs::path& file, const std::string& bytes) {
  std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
  return cut_broken_tail(file);
}

TEST(CaptureTail, CutsBackToTheLastWholeFragment) {
  struct Case {
    const char* name;
    std::string file;
    std::optional<std::size_t> kept;  // bytes the file keeps; none: all of it
  };
  const std::string whole = kHeader + kFragment + kFragment;
  const std::string regular =
      box("ftyp", "isom" + bytes(12)) + box("moov", box("mvhd", bytes(100))) + box("mdat", bytes(3000));
  const Case cases[] = {
      {"whole fragments", whole, std::nullopt},
      {"the last fragment's data runs past the end", kHeader + kFragment + head(kFragment, kFragment.size() - 10),
       kHeader.size() + kFragment.size()},
      {"a fragment header with no data after it", kHeader + kFragment + kFragment + kLastMoof,
       kHeader.size() + 2 * kFragment.size()},
      {"a fragment header and part of its data's header", kHeader + kFragment + kLastMoof + std::string("\0\0\x0b", 3),
       kHeader.size() + kFragment.size()},
      {"a fragment header cut short", kHeader + kFragment + head(kLastMoof, 20), kHeader.size() + kFragment.size()},
      {"a few bytes after the last fragment", kHeader + kFragment + "abc", kHeader.size() + kFragment.size()},
      {"data with a 64-bit size cut short", kHeader + kFragment + kLastMoof + head(wide_box("mdat", bytes(500)), 300),
       kHeader.size() + kFragment.size()},
      {"no whole fragment", kHeader + head(kFragment, 200), kHeader.size()},
      {"whole, with the fragments' own index at the end", whole + box("mfra", bytes(16)), std::nullopt},
      // Never cut: a movie with one index over all its data counts on every byte of it...
      {"one index over all its data", head(regular, regular.size() - 100), std::nullopt},
      // ...as does one whose index was written in place at its finish...
      {"a finished movie", box("ftyp", "isom" + bytes(12)) + box("free", bytes(40)) + kHeader.substr(24) + "abc",
       std::nullopt},
      // ...and a file that is no movie at all.
      {"not a movie", "not a movie at all, only text", std::nullopt},
      {"empty", "", std::nullopt},
  };
  testing::TempDir dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path file = dir / "capture.mp4";
    auto cut = cut_capture(file, c.file);
    ASSERT_TRUE(cut) << cut.error().display();
    const std::size_t kept = c.kept.value_or(c.file.size());
    EXPECT_EQ(*cut, c.file.size() - kept);
    EXPECT_EQ(testing::read_bytes(file), c.file.substr(0, kept));
    // Once whole, it stays as it is.
    auto again = cut_broken_tail(file);
    ASSERT_TRUE(again);
    EXPECT_EQ(*again, 0u);
  }
}

TEST(CaptureTail, AMissingFileIsAnErrorAndALinkIsNotFollowed) {
  testing::TempDir dir;
  EXPECT_FALSE(cut_broken_tail(dir / "absent.mp4"));
  const std::string broken = kHeader + kFragment + kLastMoof;
  std::ofstream(dir / "target.mp4", std::ios::binary) << broken;
  fs::create_symlink(dir / "target.mp4", dir / "link.mp4");
  EXPECT_FALSE(cut_broken_tail(dir / "link.mp4"));
  EXPECT_EQ(fs::file_size(dir / "target.mp4"), broken.size());
}

// What a reader finds in a real capture whose last fragment was written in part: errors in the
// broken picture before the cut, none after, and the length of the whole fragments.
TEST(CaptureTail, ARealCaptureCutShortDecodesCleanlyToItsEnd) {
  testing::TempDir dir;
  const fs::path made = dir / "made.mp4";
  ASSERT_TRUE(native::testing::runFfmpeg(
      "-f lavfi -i testsrc2=size=320x240:rate=30 -f lavfi -i sine=frequency=440:sample_rate=48000 -t 3 "
      "-c:v libx264 -preset ultrafast -g 15 -pix_fmt yuv420p -c:a aac "
      "-movflags +frag_keyframe+empty_moov+default_base_moof '" +
      made.string() + "'"));
  const std::string movie = testing::read_bytes(made);
  const auto decode_errors = [](const fs::path& file) {
    return native::testing::shell("ffmpeg -nostdin -hide_banner -v error -i '" + file.string() + "' -f null - 2>&1");
  };
  struct Case {
    const char* name;
    std::string file;
  };
  const auto last_moof = movie.rfind("moof") - 4;
  const Case cases[] = {
      {"its last data cut short", movie.substr(0, movie.size() - 2000)},
      {"its last fragment header with no data", movie.substr(0, movie.find("mdat", last_moof) - 4)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path file = dir / "capture.mp4";
    auto cut = cut_capture(file, c.file);
    ASSERT_TRUE(cut) << cut.error().display();
    EXPECT_GT(*cut, 0u);
    EXPECT_EQ(fs::file_size(file), last_moof);
    EXPECT_EQ(decode_errors(file), "");
    const double kept = native::testing::probedDuration(native::testing::probeMedia(file.string()));
    EXPECT_GT(kept, 2.0);
    EXPECT_LT(kept, 3.0);
  }
}

}  // namespace
}  // namespace kovane::recorder
