#pragma once

// One video capture node streaming through memory-mapped buffers on a thread of its own.

#include <atomic>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "capture/RawPicture.h"
#include "platform/v4l2/DeviceFd.h"
#include "platform/v4l2/DeviceIo.h"

namespace kovane::native::v4l2 {

struct StreamFailure {
  enum class Kind {
    notFound,         // no capture node has this identifier
    cannotOpen,       // the node refuses to open
    busy,             // another program streams from it
    notConfigurable,  // it offers no picture format this program reads, or refuses buffers
  };
  Kind kind;
  std::string description;  // the system's words, for the log and the message
};

class VideoStream {
 public:
  // A picture and the host time (monotonic seconds) it was captured at; valid during the call only.
  using FrameHandler = std::function<void(const RawPicture&, double)>;

  // The largest picture side this program reads; larger formats are refused, larger pictures dropped.
  static constexpr int kMaximumSide = 4096;

  // Opens the capture node whose bus identifier or path is `id` and sets its picture format: the
  // size nearest the preferred one when one is given, otherwise the size the node has now.
  static std::expected<std::unique_ptr<VideoStream>, StreamFailure> open(const std::string& id, int preferredWidth = 0,
                                                                         int preferredHeight = 0,
                                                                         DeviceIo& io = systemDeviceIo());
  ~VideoStream();

  RawPictureFormat format() const { return format_; }
  int width() const { return width_; }
  int height() const { return height_; }

  // Maps the buffers and starts the stream; the handler runs on the stream's thread ("v4l2-frames").
  std::expected<void, StreamFailure> start(FrameHandler handler);
  // Stops the stream and its thread. Any thread but the stream's.
  void stop();
  // Why the stream ended on its own, the first cause only: "disconnected" when the device went
  // away, "session error <errno>" when streaming failed otherwise; none while it runs.
  std::optional<std::string> lostReason() const;
  // Buffers that arrived too short for their format, or flagged broken by the driver.
  int droppedPictures() const { return dropped_.load(); }
  // The node is still there.
  bool connected() const;

 private:
  struct Mapping {
    void* start = nullptr;
    std::size_t length = 0;
  };
  VideoStream(DeviceIo& io, DeviceFd fd, std::string path) : io_(io), fd_(std::move(fd)), path_(std::move(path)) {}
  void run(std::stop_token stop, FrameHandler handler);
  void unmap();
  void lose(std::string reason);
  // Whole bytes a picture of the stream's format needs; 0 for compressed ones.
  std::size_t pictureBytes() const;

  DeviceIo& io_;
  DeviceFd fd_;
  std::string path_;
  RawPictureFormat format_ = RawPictureFormat::bgrx;
  int width_ = 0;
  int height_ = 0;
  int stride_ = 0;
  std::vector<Mapping> buffers_;
  int wake_ = -1;
  std::jthread thread_;
  mutable std::mutex lock_;
  std::optional<std::string> lost_;  // under lock_
  std::atomic<int> dropped_{0};
};

}  // namespace kovane::native::v4l2
