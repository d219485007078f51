// What the end of a recording reads of its file the short way (the length from the header alone,
// the thumbnail's picture decoded on frame threads, the sound tracks counted from the header) is
// what the full readings give, on a real recording made through the native test driver.
#include <gtest/gtest.h>

#include <filesystem>

#include "host/database/temp_dir.h"
#include "native/capture/driver_process.h"
#include "native/capture/recording_support.h"
#include "native/capture/screen_support.h"
#include "platform/ffmpeg/AudioMerge.h"
#include "platform/ffmpeg/MediaFile.h"
#include "platform/image/ImageCodec.h"

namespace kovane::native {
namespace {

using namespace std::chrono_literals;
using testing::Child;
using testing::displaySource;
using testing::DriverProcess;
using testing::startParams;

using Recording = testing::RecordingFixture;

TEST_F(Recording, AFinishedRecordingReadsTheShortWayAsItDoesInFull) {
  Child moving(testing::colourWindow("kovane finished", "", 0, 0, 640, 360));
  ASSERT_TRUE(testing::waitForWindow("kovane finished"));
  Child sound(testing::tone());
  DriverProcess driver("", log());
  const auto output = dir / "capture.mp4";
  auto params = startParams("finished-1", output, displaySource());
  params["audio"] = {{"system_audio", true}, {"microphone", false}};
  ASSERT_TRUE(driver.call("start_capture", params)["ok"]);
  std::this_thread::sleep_for(3s);
  const auto stopped = driver.call("stop_capture");
  ASSERT_TRUE(stopped["ok"]) << stopped;

  const auto full = driver.call("probe_media", {{"path", output.string()}});
  const auto header = driver.call("probe_duration", {{"path", output.string()}});
  ASSERT_TRUE(full["ok"]) << full;
  ASSERT_TRUE(header["ok"]) << header;
  EXPECT_GT(full["result"]["duration_seconds"].get<double>(), 2.0);
  EXPECT_EQ(header["result"], (nlohmann::json{{"duration_seconds", full["result"]["duration_seconds"]}}));

  // The thumbnail's time of a recording: its picture lies a second after the key frame at the
  // start (one every two seconds), so about thirty pictures are decoded for it.
  auto threaded = ffmpeg::extractFrame(output, 1.0, 640, 5120);
  auto alone = ffmpeg::extractFrame(output, 1.0, 640, 5120, 1);
  ASSERT_TRUE(threaded) << threaded.error().message;
  ASSERT_TRUE(alone) << alone.error().message;
  EXPECT_EQ(threaded->width, alone->width);
  EXPECT_EQ(threaded->height, alone->height);
  EXPECT_TRUE(threaded->pixels == alone->pixels) << "frame threads gave another picture";
  // The thumbnail a finish stores is that picture, as one thread decodes it.
  const auto thumbnail = dir / "thumbnail.jpg";
  const auto made = driver.call(
      "generate_thumbnail",
      {{"path", output.string()}, {"output_path", thumbnail.string()}, {"max_width", 640}, {"time_seconds", 1.0}});
  ASSERT_TRUE(made["ok"]) << made;
  auto jpeg = image::encode(alone->view(), image::ImageKind::jpeg, 85);
  ASSERT_TRUE(jpeg);
  EXPECT_TRUE(kovane::testing::read_bytes(thumbnail) == std::string(jpeg->begin(), jpeg->end()));
  auto first = ffmpeg::extractFrame(output, 0.0, 640, 5120, 1);
  ASSERT_TRUE(first);
  EXPECT_FALSE(first->pixels == alone->pixels) << "the test picture did not move";

  // One sound track: nothing to join, and the file stays as it was.
  const std::string before = kovane::testing::read_bytes(output);
  ASSERT_TRUE(ffmpeg::mergeAudioTracksInPlace(output));
  EXPECT_TRUE(kovane::testing::read_bytes(output) == before);
}

}  // namespace
}  // namespace kovane::native
