// Joining the grabs of a scrolling capture as they arrive, on synthetic pages.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "panels/ScrollStitcher.h"

namespace kovane::native::panels {
namespace {

// A tall page of rows whose colours vary from row to row; a grab is a window of it.
class Page {
 public:
  Page(int width, int height, unsigned seed) : width_(width), rows_(static_cast<std::size_t>(height)) {
    std::mt19937 random(seed);
    for (auto& row : rows_) row = static_cast<std::uint8_t>(random() % 256);
  }

  // The rows from `top` on, `height` high; the padding byte is noise that must not count.
  std::vector<std::uint8_t> grab(int top, int height) const {
    std::vector<std::uint8_t> out(static_cast<std::size_t>(width_ * height * 4));
    for (int y = 0; y < height; ++y) {
      const std::uint8_t v = rows_[static_cast<std::size_t>(top + y)];
      for (int x = 0; x < width_; ++x) {
        auto* p = &out[static_cast<std::size_t>((y * width_ + x) * 4)];
        p[0] = v;
        p[1] = static_cast<std::uint8_t>(255 - v);
        p[2] = static_cast<std::uint8_t>(v / 2);
        p[3] = static_cast<std::uint8_t>(x * 31 + y);
      }
    }
    return out;
  }
  BgraView view(const std::vector<std::uint8_t>& bytes, int height) const {
    return BgraView{bytes.data(), width_, height, static_cast<std::size_t>(width_) * 4};
  }
  int width() const { return width_; }

 private:
  int width_;
  std::vector<std::uint8_t> rows_;
};

std::vector<std::uint8_t> picture(const ScrollStitcher& stitcher) {
  std::vector<std::uint8_t> out;
  stitcher.forEachRow([&](const std::uint8_t* row) {
    out.insert(out.end(), row, row + stitcher.width() * 4);
    return true;
  });
  return out;
}

// The page's rows as the stitcher writes them: opaque.
std::vector<std::uint8_t> opaque(std::vector<std::uint8_t> bytes) {
  for (std::size_t i = 3; i < bytes.size(); i += 4) bytes[i] = 0xFF;
  return bytes;
}

TEST(ScrollStitcherTest, GrabsJoinIntoThePageTheyShow) {
  using O = ScrollStitcher::Outcome;
  const Page page(96, 2000, 1);
  constexpr int kHeight = 200;
  struct Case {
    const char* name;
    std::vector<int> tops;  // where each grab starts on the page
    std::vector<O> outcomes;
    int pageRows;  // the result is the page's first rows, this many
  };
  const Case cases[] = {
      {"an exact shift", {0, 120}, {O::first, O::appended}, 320},
      {"several steps", {0, 40, 100, 100, 250}, {O::first, O::appended, O::appended, O::unmoved, O::appended}, 450},
      {"unmoved grabs add nothing", {0, 0, 0}, {O::first, O::unmoved, O::unmoved}, 200},
      {"a step under 8 rows is no match, the next one matches the last accepted grab",
       {0, 3, 30},
       {O::first, O::noMatch, O::appended},
       230},
      {"a step beyond the overlap is no match", {0, 190, 60}, {O::first, O::noMatch, O::appended}, 260},
  };
  // Small blocks that hold seven rows and a few spare bytes: rows run over many blocks.
  const std::size_t blockSizes[] = {ScrollStitcher::kBlockBytes, static_cast<std::size_t>(page.width()) * 4 * 7 + 5};
  for (const auto& c : cases) {
    for (const std::size_t blockBytes : blockSizes) {
      SCOPED_TRACE(std::string(c.name) + ", blocks of " + std::to_string(blockBytes) + " bytes");
      ScrollStitcher stitcher(&ScrollStitcher::heapBlock, blockBytes);
      for (std::size_t i = 0; i < c.tops.size(); ++i) {
        const auto bytes = page.grab(c.tops[i], kHeight);
        EXPECT_EQ(stitcher.add(page.view(bytes, kHeight)), c.outcomes[i]) << "grab " << i;
      }
      EXPECT_EQ(stitcher.width(), page.width());
      ASSERT_EQ(stitcher.height(), c.pageRows);
      EXPECT_EQ(stitcher.bytes(), static_cast<std::size_t>(c.pageRows) * page.width() * 4);
      EXPECT_EQ(picture(stitcher), opaque(page.grab(0, c.pageRows)));
    }
  }
}

TEST(ScrollStitcherTest, UniformFramesAreUnmovedNotEightRowStrips) {
  std::vector<std::uint8_t> grey(64 * 100 * 4, 0x80);
  const BgraView view{grey.data(), 64, 100, 64 * 4};
  ScrollStitcher stitcher;
  EXPECT_EQ(stitcher.add(view), ScrollStitcher::Outcome::first);
  EXPECT_EQ(stitcher.add(view), ScrollStitcher::Outcome::unmoved);
  EXPECT_EQ(stitcher.height(), 100);
}

TEST(ScrollStitcherTest, GrabsOfAnotherSizeOrTooLowAreLeftOut) {
  const Page page(64, 400, 2);
  ScrollStitcher stitcher;
  auto first = page.grab(0, 100);
  ASSERT_EQ(stitcher.add(page.view(first, 100)), ScrollStitcher::Outcome::first);
  auto taller = page.grab(20, 120);
  EXPECT_EQ(stitcher.add(page.view(taller, 120)), ScrollStitcher::Outcome::wrongSize);
  EXPECT_EQ(stitcher.height(), 100);

  // Nine rows or fewer cannot show a scroll step: the first grab stays alone.
  for (int height : {9, 10}) {
    SCOPED_TRACE(height);
    ScrollStitcher low;
    auto a = page.grab(0, height);
    auto b = page.grab(1, height);
    low.add(page.view(a, height));
    const auto outcome = low.add(page.view(b, height));
    if (height == 9) {
      EXPECT_EQ(outcome, ScrollStitcher::Outcome::tooShort);
    } else {
      EXPECT_NE(outcome, ScrollStitcher::Outcome::tooShort);
    }
  }
}

TEST(ScrollStitcherTest, TheSignatureSamplesEverySthColumn) {
  // 130 wide: s = 2, so the odd columns (set to white) are never read.
  std::vector<std::uint8_t> bytes(130 * 2 * 4, 0);
  for (int y = 0; y < 2; ++y) {
    for (int x = 1; x < 130; x += 2) {
      for (int k = 0; k < 3; ++k) bytes[static_cast<std::size_t>((y * 130 + x) * 4 + k)] = 255;
    }
  }
  bytes[2] = 100;  // red of pixel (0, 0)
  const auto rows = ScrollStitcher::signature(BgraView{bytes.data(), 130, 2, 130 * 4});
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_DOUBLE_EQ(rows[0], 0.299 * 100 / 65);
  EXPECT_DOUBLE_EQ(rows[1], 0.0);
}

TEST(ScrollStitcherTest, ClearingForgetsEverything) {
  const Page page(64, 400, 3);
  ScrollStitcher stitcher;
  auto a = page.grab(0, 100);
  auto b = page.grab(50, 100);
  stitcher.add(page.view(a, 100));
  stitcher.add(page.view(b, 100));
  EXPECT_EQ(stitcher.bytes(), 150u * 64 * 4);
  stitcher.clear();
  EXPECT_TRUE(stitcher.empty());
  EXPECT_EQ(stitcher.bytes(), 0u);
  EXPECT_EQ(stitcher.add(page.view(b, 100)), ScrollStitcher::Outcome::first);
}

}  // namespace
}  // namespace kovane::native::panels
