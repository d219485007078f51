// The V4L2 code against a scripted device: which format and size it takes, how it answers a
// device that refuses, and what a device that fails or goes away mid-stream leaves behind.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <thread>

#include "camera/CameraServices.h"
#include "native/media_fixtures.h"
#include "native/platform/v4l2/scripted_device.h"
#include "platform/v4l2/CaptureDevices.h"
#include "platform/v4l2/VideoStream.h"
#include "support/pace.h"

namespace kovane::native {
namespace {

using testing::ScriptedDevice;
using Kind = v4l2::StreamFailure::Kind;

// The scripted device cuts a wanted size down to its largest and answers a width or height of 0
// with that largest, so the expected sizes come from both the request and the device's limits.
TEST(VideoStream, ChoosesAReadableFormatAndTheNearestSize) {
  struct Case {
    const char* name;
    std::vector<std::uint32_t> offered;
    int preferredWidth, preferredHeight;
    std::uint32_t maxWidth, maxHeight;
    // With no format the case expects a refusal, and the width and height after it are not looked
    // at.
    std::optional<RawPictureFormat> format;  // none: refused
    int width, height;
  };
  // In the first case the device lists JPEG first, so taking simply the first readable format
  // would fail it.
  const Case cases[] = {
      {"uncompressed before JPEG",
       {V4L2_PIX_FMT_MJPEG, V4L2_PIX_FMT_YUYV},
       1280,
       720,
       1920,
       1080,
       RawPictureFormat::yuyv,
       1280,
       720},
      {"JPEG alone", {V4L2_PIX_FMT_MJPEG}, 1920, 1080, 1920, 1080, RawPictureFormat::mjpeg, 1920, 1080},
      {"full HD asked of a 720p camera", {V4L2_PIX_FMT_YUYV}, 1920, 1080, 1280, 720, RawPictureFormat::yuyv, 1280, 720},
      {"the device's own size kept", {V4L2_PIX_FMT_NV12}, 0, 0, 1170, 2532, RawPictureFormat::nv12, 1170, 2532},
      {"nothing readable", {V4L2_PIX_FMT_H264}, 1280, 720, 1280, 720, std::nullopt, 0, 0},
      {"larger than 4096", {V4L2_PIX_FMT_YUYV}, 0, 0, 8192, 4320, std::nullopt, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Declared before the stream, so that it is destroyed after it: the stream's calls are
    // answered by this object.
    ScriptedDevice device;
    ScriptedDevice::Node node;
    node.formats = c.offered;
    node.maxWidth = c.maxWidth;
    node.maxHeight = c.maxHeight;
    device.devices = {node};
    auto stream = v4l2::VideoStream::open(node.bus, c.preferredWidth, c.preferredHeight, device);
    if (!c.format) {
      ASSERT_FALSE(stream);
      EXPECT_EQ(stream.error().kind, Kind::notConfigurable);
      // A refused open holds an error and no stream, so the checks below must not be reached.
      continue;
    }
    ASSERT_TRUE(stream) << stream.error().description;
    EXPECT_EQ((*stream)->format(), *c.format);
    EXPECT_EQ((*stream)->width(), c.width);
    EXPECT_EQ((*stream)->height(), c.height);
  }
}

// Each case makes one step refuse. An error of 0 lets its step pass, so the kind that comes back
// can only stem from the one that is set.
TEST(VideoStream, RefusalsBecomeTheirKinds) {
  struct Case {
    const char* name;
    int openError, setFormatError, requestError;
    std::uint32_t caps;
    // Empty stands for the node's own bus, the id under which it is found.
    std::string id;
    Kind kind;
    bool atStart;  // refused when streaming starts rather than at open
  };
  const std::uint32_t capture = V4L2_CAP_VIDEO_CAPTURE | V4L2_CAP_STREAMING;
  // EBUSY must give the same kind at three different steps: opening, setting the format and asking
  // for buffers. EACCES at the open is told apart from it.
  const Case cases[] = {
      {"another id", 0, 0, 0, capture, "usb-9", Kind::notFound, false},
      {"busy at open", EBUSY, 0, 0, capture, "", Kind::busy, false},
      {"no access", EACCES, 0, 0, capture, "", Kind::cannotOpen, false},
      {"busy when the format is set", 0, EBUSY, 0, capture, "", Kind::busy, false},
      {"no streaming", 0, 0, 0, V4L2_CAP_VIDEO_CAPTURE, "", Kind::notConfigurable, false},
      {"busy when buffers are asked", 0, 0, EBUSY, capture, "", Kind::busy, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedDevice device;
    ScriptedDevice::Node node;
    node.openError = c.openError;
    node.setFormatError = c.setFormatError;
    node.requestError = c.requestError;
    node.caps = c.caps;
    device.devices = {node};
    auto stream = v4l2::VideoStream::open(c.id.empty() ? node.bus : c.id, 1280, 720, device);
    if (!c.atStart) {
      ASSERT_FALSE(stream);
      EXPECT_EQ(stream.error().kind, c.kind) << stream.error().description;
      continue;
    }
    ASSERT_TRUE(stream);
    // Buffers are asked for only here, so the open before it succeeds even though the device will
    // refuse them. No picture can come, hence the empty callback.
    auto started = (*stream)->start([](const RawPicture&, double) {});
    ASSERT_FALSE(started);
    EXPECT_EQ(started.error().kind, c.kind);
  }
}

// Runs the script through a started stream and waits until it has been read.
struct StreamRun {
  int pictures = 0;
  // None as long as the stream has not ended by itself.
  std::optional<std::string> lost;
  int dropped = 0;
};
// The script is set before the stream opens, and its events are used up one per wait once the
// stream has started. The results are read before stop().
StreamRun stream(std::deque<ScriptedDevice::Event> script) {
  ScriptedDevice device;
  device.devices = {ScriptedDevice::Node{}};
  device.script = std::move(script);
  // At 64x32 and two bytes a pixel a full picture is 4096 bytes, and the scripted short one 2048.
  auto opened = v4l2::VideoStream::open(device.devices[0].bus, 64, 32, device);
  EXPECT_TRUE(opened);
  if (!opened) return {};
  // Atomic because the callback may count while this thread waits. It is declared after the stream
  // and so destroyed before it, which is why the stream is stopped by hand before the function
  // returns.
  std::atomic<int> pictures = 0;
  EXPECT_TRUE((*opened)->start([&](const RawPicture& p, double) { pictures += p.width == 64 ? 1 : 0; }));
  kovane::testing::wait_until([&] { return device.scriptDone(); }, std::chrono::seconds(1));
  // The script is empty as soon as the last event is taken from it, which is before its buffer is
  // fetched and handed on. Without this pause the last picture, drop or loss could be missing from
  // the counts.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  StreamRun run{pictures.load(), (*opened)->lostReason(), (*opened)->droppedPictures()};
  (*opened)->stop();
  return run;
}

TEST(VideoStream, PicturesBrokenPicturesAndLoss) {
  using E = ScriptedDevice::Event;
  struct Case {
    const char* name;
    std::deque<E> script;
    int pictures, dropped;
    std::optional<std::string> lost;
  };
  // Dropped buffers do not end the stream: the picture after them still counts. A loss does, so
  // the picture scripted after the unplugging must not arrive. The 5 is EIO, which the device
  // answers for both a failed stream and a reported error.
  const Case cases[] = {
      {"pictures", {E::picture, E::picture, E::picture}, 3, 0, std::nullopt},
      {"short and flagged buffers are dropped",
       {E::picture, E::shortPicture, E::brokenPicture, E::picture},
       2,
       2,
       std::nullopt},
      {"unplugged mid-stream", {E::picture, E::unplugged, E::picture}, 1, 0, "disconnected"},
      {"the stream fails", {E::picture, E::failed}, 1, 0, "session error 5"},
      {"the driver reports an error", {E::streamError}, 0, 0, "session error 5"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const StreamRun run = stream(c.script);
    EXPECT_EQ(run.pictures, c.pictures);
    EXPECT_EQ(run.dropped, c.dropped);
    EXPECT_EQ(run.lost, c.lost);
  }
}

TEST(CameraEnumeration, OneRecordPerCameraWithItsModelAndKind) {
  testing::ScratchDir dir;
  // A laptop's own camera (fixed port), an external one, and a grabber showing another device.
  // A node's sysfs folder whose "device" link leads to an interface of a USB device.
  const auto usb = [&](const char* name, const char* vendor, const char* product, const char* removable) {
    // The ids lie in the USB device's folder, while the node's link leads to the interface folder
    // inside it, so the reader has to go one folder up from the link to find them.
    const auto device = dir.path() / name;
    std::filesystem::create_directories(device / "1-1:1.0");
    std::filesystem::create_directories(device / "node");
    std::filesystem::create_directory_symlink(device / "1-1:1.0", device / "node" / "device");
    // The line end is written as sysfs has it; the expected model "04f2:b6dd" shows that it must
    // be stripped.
    std::ofstream(device / "idVendor") << vendor << "\n";
    std::ofstream(device / "idProduct") << product << "\n";
    std::ofstream(device / "removable") << removable << "\n";
    return (device / "node").string();
  };
  ScriptedDevice device;
  ScriptedDevice::Node builtIn{"/dev/video0", "Integrated Camera", "usb-0000:00:14.0-5"};
  builtIn.sysfs = usb("a", "04f2", "b6dd", "fixed");
  // The copy keeps the bus and the sysfs folder and changes only the path, so the two nodes must
  // come out as one camera.
  ScriptedDevice::Node metadata = builtIn;  // the same device's second node
  metadata.path = "/dev/video1";
  ScriptedDevice::Node external{"/dev/video2", "USB Webcam", "usb-0000:00:14.0-2"};
  external.sysfs = usb("b", "046d", "0825", "removable");
  ScriptedDevice::Node grabber{"/dev/video4", "USB3 HDMI Capture", "usb-0000:00:14.0-3"};
  // No bus and no sysfs folder: the id falls back to the path and the model stays empty, but the
  // camera is still listed.
  ScriptedDevice::Node noBus{"/dev/video6", "Virtual", ""};
  device.devices = {builtIn, metadata, external, grabber, noBus};

  const auto cameras = camerasFrom(v4l2::listCaptureDevices(device));
  // Five nodes give three cameras: the second node of the built-in one is merged and the grabber
  // is left out. Fatal, because the checks below index the list.
  ASSERT_EQ(cameras.size(), 3u);
  EXPECT_EQ(cameras[0].id, "usb-0000:00:14.0-5");
  EXPECT_EQ(cameras[0].name, "Integrated Camera");
  EXPECT_EQ(cameras[0].model, "04f2:b6dd");
  EXPECT_EQ(cameras[0].kind, CameraKind::builtIn);
  EXPECT_TRUE(cameras[0].isDefault);
  EXPECT_EQ(cameras[1].id, "usb-0000:00:14.0-2");
  EXPECT_EQ(cameras[1].model, "046d:0825");
  EXPECT_EQ(cameras[1].kind, CameraKind::external);
  EXPECT_FALSE(cameras[1].isDefault);
  EXPECT_EQ(cameras[2].id, "/dev/video6") << "without a bus the path names it";
  EXPECT_EQ(cameras[2].model, "");
  EXPECT_TRUE(camerasFrom({}).empty());
}

}  // namespace
}  // namespace kovane::native
