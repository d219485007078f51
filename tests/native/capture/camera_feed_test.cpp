// A capture device that is not there is refused with the camera's own message before anything
// starts. (No capture device exists on the machines the tests run on.)
#include <gtest/gtest.h>

#include "capture/CameraFeed.h"
#include "platform/v4l2/CaptureDevices.h"

namespace kovane::native {
namespace {

TEST(CameraFeed, AnIdentifierNoCaptureDeviceHasIsRefused) {
  for (const char* id : {"usb-0000:00:14.0-9", "/dev/null", "/dev/video99", ""}) {
    SCOPED_TRACE(id);
    for (bool screenDevice : {false, true}) {
      auto feed = CameraFeed::open(std::string(id), false, screenDevice, screenDevice);
      ASSERT_FALSE(feed);
      EXPECT_EQ(feed.error(),
                NativeError(ErrorCode::cameraInitializationFailed, "The selected camera is not available"));
    }
  }
}

TEST(CameraFeed, WithoutAnyCaptureDeviceTheDefaultCameraIsRefused) {
  if (!v4l2::listCaptureDevices().empty()) GTEST_SKIP() << "this machine has a capture device";
  auto feed = CameraFeed::open(std::nullopt, true, false, false);
  ASSERT_FALSE(feed);
  EXPECT_EQ(feed.error().message, "The selected camera is not available");
}

}  // namespace
}  // namespace kovane::native
