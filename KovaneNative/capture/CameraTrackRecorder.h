#pragma once

// The camera kept as a track of its own beside a screen recording: the screen file (the screen
// after the recording effects, without the camera) and the camera file (the camera's own pictures),
// both starting at the recording's time zero, plus the stretches in which the camera was hidden.
// The pair never fails the recording: its failures are logged and the pair is dropped.
//
// Threads: appendScreen runs on the capture session's picture path; enqueueCameraFrame on the
// camera feed's thread, which only copies the picture and hands it on; every camera-file step
// (the pending picture, the camera writer, black frames, the last time) runs on the recorder's
// own serial worker ("camera-track"). `lock_` guards sessionStart_, hidden_ and failed_ and is
// held only for reads and small updates.

#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

#include "bridge/Models.h"
#include "bridge/NativeError.h"
#include "bridge/ResultModels.h"
#include "capture/CameraFeed.h"
#include "capture/HostClock.h"
#include "platform/ffmpeg/MovieFrame.h"

namespace kovane::native::capture {

class VideoEncoder;

class CameraTrackRecorder {
 public:
  struct Settings {
    CameraTrackPaths paths;
    ContainerFormat container = ContainerFormat::mp4;
    VideoCodec codec = VideoCodec::h264;
    int width = 0;  // the recording's
    int height = 0;
    int fps = 30;
    std::optional<std::int64_t> bitrate;
    double keyframeIntervalSeconds = 2;
  };

  // The camera file's size: each side rounded down to even, at least 2.
  static std::pair<int, int> cameraFileSize(int width, int height);
  // 0.1 bit per pixel per frame, within 1.5 to 12 Mbit/s.
  static std::int64_t cameraBitrate(int fps, int width, int height);
  // The screen file's codec and bit rate: a ProRes recording's screen file is H.264 (no hardware
  // HEVC here) at max(20 Mbit/s, 0.2 bit per pixel per frame).
  static std::pair<VideoCodec, std::optional<std::int64_t>> screenFileCodec(const Settings& settings);

  // Checks both paths and the screen file's place and settings; creates no file yet.
  static NativeResult<std::unique_ptr<CameraTrackRecorder>> make(const Settings& settings);
  ~CameraTrackRecorder();

  // Creates the screen file. On failure the caller cancels and drops the recorder.
  NativeStatus start();

  // A screen picture (BGRA of the recording's size) at recording time t; `mainStart` is the main
  // file's time zero, none until it has one.
  void appendScreen(ffmpeg::FramePtr picture, HostTime t, std::optional<HostTime> mainStart);
  // A camera picture at recording time t; copied, then written on the recorder's worker.
  void enqueueCameraFrame(const RawPicture& picture, HostTime t);
  // The camera hidden (true) or shown again at recording time t.
  void setHidden(bool hidden, HostTime t);

  // Ends both files at `end` (after the main file has finished); none when the pair could not be
  // completed, in which case both files are gone.
  std::optional<CameraTrackResult> finish(HostTime end);
  // Stops and deletes the files this recorder made (never a file it did not make).
  void cancel();

  // Camera pictures of another size than the camera file, scaled to it.
  int resizedCameraFrames() const;

 private:
  explicit CameraTrackRecorder(Settings settings, std::unique_ptr<VideoEncoder> screen);
  void writeCameraFrame(const CameraFrame& frame, HostTime t);  // on the worker
  VideoEncoder* cameraEncoder(int width, int height);           // on the worker
  void disable(const std::string& reason);
  bool hiddenAt(double seconds);  // lock_ held
  // Runs on the worker, in order.
  void post(std::function<void()> work);
  void drain();

  const Settings settings_;
  std::unique_ptr<VideoEncoder> screenEncoder_;

  struct Worker;
  std::unique_ptr<Worker> worker_;

  // The worker's own.
  std::unique_ptr<VideoEncoder> cameraEncoder_;
  std::optional<std::pair<int, int>> cameraSize_;
  std::optional<std::pair<int, int>> firstCameraSize_;
  std::optional<HostTime> lastCameraTime_;
  std::optional<std::pair<std::shared_ptr<const CameraFrame>, HostTime>> pendingCamera_;
  int resized_ = 0;

  mutable std::mutex lock_;
  std::optional<HostTime> sessionStart_;
  std::vector<CameraTrackInterval> closed_;
  std::optional<double> openSince_;
  bool failed_ = false;
  bool disabledLogged_ = false;
};

}  // namespace kovane::native::capture
