// Frames that show the same picture as the frame before them are marked, so a writer that works
// per frame (a GIF's colours and palette) does that work once: pictures held across the
// recorder's gaps, and pictures decoded anew with the same pixels. Anything drawn over the
// picture keeps its frames, and the frame after it, unmarked.

#include <gtest/gtest.h>

#include <set>

#include "native/render/render_support.h"

namespace kovane::native {
namespace {

using testing::json;

std::set<std::int64_t> repeatsOf(const render::EditedComposition& composition, bool mark) {
  render::FrameSource::Options options;
  for (int i = 0; i < 30; ++i) options.clock.times.push_back(i / 10.0);
  options.markRepeats = mark;
  auto frames = composition.frames(std::move(options));
  std::set<std::int64_t> repeats;
  std::int64_t count = 0;
  for (;;) {
    auto frame = frames->next();
    EXPECT_TRUE(frame) << frame.error().message;
    if (!frame || !*frame) break;
    ++count;
    if ((*frame)->repeat) repeats.insert((*frame)->index);
  }
  EXPECT_EQ(count, 30);
  return repeats;
}

std::set<std::int64_t> range(std::int64_t from, std::int64_t to) {
  std::set<std::int64_t> values;
  for (std::int64_t i = from; i <= to; ++i) values.insert(i);
  return values;
}

TEST(RepeatedFrames, AreMarkedOnlyWhereTheSamePictureIsShownAsItIs) {
  testing::ScratchDir dir;
  const auto clip = dir.path() / "repeats.mp4";
  ASSERT_TRUE(testing::writeClipWithRepeats(clip));
  // Frame 15, the first after the title, differs from the titled frame before it.
  std::set<std::int64_t> heldAndTitled = range(11, 12);
  heldAndTitled.merge(range(16, 16));
  heldAndTitled.merge(range(20, 25));
  struct Case {
    const char* name;
    json edits;
    bool mark;
    std::set<std::int64_t> repeats;
  };
  const Case cases[] = {
      {"decoded anew and held", testing::baseEdits(), true,
       [] {
         auto r = range(11, 16);
         r.merge(range(20, 25));
         return r;
       }()},
      {"not asked for", testing::baseEdits(), false, {}},
      {"a title over 1.3 to 1.5 s",
       [] {
         json e = testing::baseEdits();
         e["titles"] = {{{"text", "A"}, {"start", 1.3}, {"end", 1.5}, {"position", "top"}, {"size", "small"}}};
         return e;
       }(),
       true, heldAndTitled},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto composition = testing::composeOrFail(clip.string(), c.edits);
    ASSERT_NE(composition, nullptr);
    EXPECT_EQ(repeatsOf(*composition, c.mark), c.repeats);
  }
}

}  // namespace
}  // namespace kovane::native
