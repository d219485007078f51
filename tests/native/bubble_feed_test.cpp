// The camera bubble's own feed: one opening at a time, the latest camera asked for while one is
// under way opened after it, and an opening that a release overtook thrown away.
#include <gtest/gtest.h>

#include <deque>

#include "camera/BubbleFeed.h"

namespace kovane::native {
namespace {

// A camera that sends nothing and notes when it is stopped.
class QuietStream final : public PictureStream {
 public:
  explicit QuietStream(std::shared_ptr<bool> stopped) : stopped_(std::move(stopped)) {}
  bool start(FrameHandler) override { return true; }
  void stop() override { *stopped_ = true; }
  std::optional<std::string> lostReason() const override { return std::nullopt; }
  bool connected() const override { return true; }

 private:
  std::shared_ptr<bool> stopped_;
};

// Openings wait in a queue until the test lets them run.
struct Harness {
  std::deque<std::function<void()>> jobs;
  std::vector<std::optional<std::string>> opened;
  std::vector<std::shared_ptr<bool>> stopped;
  BubbleFeed feed{[this](const std::optional<std::string>& id) -> NativeResult<std::shared_ptr<CameraFeed>> {
                    opened.push_back(id);
                    stopped.push_back(std::make_shared<bool>(false));
                    return std::shared_ptr<CameraFeed>(CameraFeed::over(std::make_unique<QuietStream>(stopped.back())));
                  },
                  [this](std::function<void()> job) { jobs.push_back(std::move(job)); }};

  void runAll() {
    while (!jobs.empty()) {
      auto job = std::move(jobs.front());
      jobs.pop_front();
      job();
    }
  }
};

using Id = std::optional<std::string>;

TEST(BubbleFeed, ACameraChosenDuringAnOpeningIsOpenedAfterIt) {
  Harness h;
  h.feed.start(Id("a"));
  h.feed.start(Id("b"));  // while "a" opens
  h.feed.start(Id("c"));  // the latest choice wins
  EXPECT_EQ(h.jobs.size(), 1u);
  h.runAll();
  EXPECT_EQ(h.opened, (std::vector<Id>{Id("a"), Id("c")}));
  EXPECT_TRUE(*h.stopped[0]) << "the feed for the earlier camera stops";
  EXPECT_FALSE(*h.stopped[1]);
  EXPECT_EQ(h.feed.openCamera(), OpenedCamera(std::in_place, Id("c")));
}

TEST(BubbleFeed, TheSameCameraTwiceOpensOneFeed) {
  Harness h;
  h.feed.start(std::nullopt);
  h.feed.start(std::nullopt);
  h.runAll();
  h.feed.start(std::nullopt);  // already open
  h.runAll();
  EXPECT_EQ(h.opened.size(), 1u);
  EXPECT_EQ(h.feed.openCamera(), OpenedCamera(std::in_place, std::nullopt)) << "the default camera is open";
  // The default camera and a camera by its id are two choices.
  h.feed.start(Id("a"));
  h.runAll();
  EXPECT_EQ(h.opened.size(), 2u);
  EXPECT_TRUE(*h.stopped[0]);
}

TEST(BubbleFeed, AReleaseDuringAnOpeningThrowsItsFeedAway) {
  Harness h;
  h.feed.start(Id("a"));
  h.feed.start(Id("b"));
  h.feed.release();  // the bubble hides, or a recording takes the camera
  h.runAll();
  EXPECT_EQ(h.opened, (std::vector<Id>{Id("a")})) << "nothing more is opened for a hidden bubble";
  EXPECT_TRUE(*h.stopped[0]);
  EXPECT_FALSE(h.feed.openCamera());
  EXPECT_FALSE(h.feed.latestFrame());
}

}  // namespace
}  // namespace kovane::native
