/*
 * Writes a screen file and a camera file side by side and notes when the camera was hidden. Screen
 * pictures go straight from the caller to their encoder, while camera pictures and hides pass
 * through a one-thread queue. The first screen picture that brings a main start time fixes the
 * shared time zero; until then the newest camera picture waits. The camera writer is made at the
 * first picture to be written, because its size comes from that picture. Callers go through make,
 * start, pictures and hides, then finish or cancel.
 */
#include "capture/CameraTrackRecorder.h"

#include <asio/post.hpp>
#include <asio/thread_pool.hpp>

#include <algorithm>
#include <cmath>
#include <future>
#include <thread>

#include "bridge/Log.h"
#include "bridge/PathChecks.h"
#include "capture/CameraFrameRenderer.h"
#include "capture/VideoEncoder.h"
#include "platform/ffmpeg/PictureScaler.h"

namespace kovane::native::capture {
namespace {

// In seconds: a hidden stretch of 1 ms or less is left out of the result.
constexpr double kHiddenEpsilon = 0.001;
// How long a hide's black picture waits for a busy encoder: 50 times 10 ms.
constexpr int kBlackWaits = 50;
constexpr auto kBlackWait = std::chrono::milliseconds(10);

double secondsBetween(HostTime from, HostTime to) {
  return seconds(to - from);
}

}  // namespace

// One thread runs the posted tasks one after another, so the members they share need no lock; the
// scaler is used on that thread alone.
struct CameraTrackRecorder::Worker {
  asio::thread_pool pool{1};
  ffmpeg::PictureScaler scaler;
};

std::pair<int, int> CameraTrackRecorder::cameraFileSize(int width, int height) {
  return {std::max(width / 2 * 2, 2), std::max(height / 2 * 2, 2)};
}

// Worked in double so that large sizes cannot overflow an int. 1920x1080 at 30 fps gives 6,220,800
// bit/s; 640x480 at 30 gives 921,600 and is raised to 1,500,000; 3840x2160 at 30 gives 24,883,200
// and is cut to 12,000,000.
std::int64_t CameraTrackRecorder::cameraBitrate(int fps, int width, int height) {
  const double bits = (std::max(fps, 1) * 0.1 / 30) * (double(std::max(width, 1)) * std::max(height, 1)) * 30;
  return static_cast<std::int64_t>(std::clamp(bits, 1'500'000.0, 12'000'000.0));
}

std::pair<VideoCodec, std::optional<std::int64_t>> CameraTrackRecorder::screenFileCodec(const Settings& s) {
  if (s.codec != VideoCodec::prores422) return {s.codec, s.bitrate};
  // 1920x1080 at 60 fps gives 24,883,200 bit/s; at 30 fps it gives 12,441,600, so the floor of
  // 20,000,000 applies.
  const double bits =
      std::max(20'000'000.0, 0.2 * std::max(s.width, 1) * double(std::max(s.height, 1)) * std::max(s.fps, 1));
  return {VideoCodec::h264, static_cast<std::int64_t>(bits)};
}

NativeResult<std::unique_ptr<CameraTrackRecorder>> CameraTrackRecorder::make(const Settings& settings) {
  auto screen = validatedFileURL(settings.paths.screenPath, "camera_track.screen_path");
  if (!screen) return std::unexpected(screen.error());
  // Of the camera path only its form is checked here; whether a file can be placed there is
  // checked in cameraEncoder(), when the first picture arrives.
  auto camera = validatedFileURL(settings.paths.cameraPath, "camera_track.camera_path");
  if (!camera) return std::unexpected(camera.error());
  if (auto free = validateOutputURL(*screen); !free) return std::unexpected(free.error());
  const auto [codec, bitrate] = screenFileCodec(settings);
  VideoEncoder::Settings file;
  file.url = *screen;
  file.container = settings.container;
  file.codec = codec;
  file.width = settings.width;
  file.height = settings.height;
  file.fps = settings.fps;
  file.bitrate = bitrate;
  file.keyframeIntervalSeconds = settings.keyframeIntervalSeconds;
  auto encoder = VideoEncoder::create(file);
  if (!encoder) return std::unexpected(encoder.error());
  return std::unique_ptr<CameraTrackRecorder>(new CameraTrackRecorder(settings, std::move(*encoder)));
}

CameraTrackRecorder::CameraTrackRecorder(Settings settings, std::unique_ptr<VideoEncoder> screen)
    : settings_(std::move(settings)), screenEncoder_(std::move(screen)), worker_(std::make_unique<Worker>()) {}

CameraTrackRecorder::~CameraTrackRecorder() {
  // Queued tasks hold a bare `this`, and the camera members are destroyed before worker_, so the
  // queue has to run empty before any member goes.
  worker_->pool.join();
}

void CameraTrackRecorder::post(std::function<void()> work) {
  asio::post(worker_->pool, std::move(work));
}

// Waits until the tasks posted before it have run. Calling it from the worker would block for
// good, since the one thread would wait for itself; the same holds for cancel() and
// resizedCameraFrames().
void CameraTrackRecorder::drain() {
  std::promise<void> done;
  post([&done] { done.set_value(); });
  done.get_future().wait();
}

NativeStatus CameraTrackRecorder::start() {
  return screenEncoder_->start();
}

void CameraTrackRecorder::appendScreen(ffmpeg::FramePtr picture, HostTime t, std::optional<HostTime> mainStart) {
  bool startedTimeline = false;
  {
    std::lock_guard guard(lock_);
    if (!mainStart || failed_) return;
    if (!sessionStart_) {
      // Set once and never moved: camera times and hidden stretches are all measured from here.
      sessionStart_ = *mainStart;
      startedTimeline = true;
    }
  }
  // Outside the lock, so the encoder does not hold up the camera side. A picture stamped before
  // the main file's start is moved up to it.
  screenEncoder_->append(std::move(picture), std::max(t, *mainStart));
  if (startedTimeline) {
    // The waiting picture belongs to the worker, so it is taken there; the exchange empties the
    // slot, so it is written once at most.
    post([this] {
      if (auto pending = std::exchange(pendingCamera_, std::nullopt))
        writeCameraFrame(*pending->first, pending->second);
    });
  }
}

void CameraTrackRecorder::enqueueCameraFrame(const RawPicture& picture, HostTime t) {
  {
    std::lock_guard guard(lock_);
    if (failed_) return;
  }
  // The task runs after this call has returned, when the caller's picture may be gone, so it gets
  // a copy of its own.
  std::shared_ptr<const CameraFrame> frame = keptCopy(picture);
  post([this, frame, t] {
    bool started = false;
    {
      std::lock_guard guard(lock_);
      started = sessionStart_.has_value();
    }
    // Before the timeline starts only the newest picture is kept.
    if (!started) {
      pendingCamera_.emplace(frame, t);
      return;
    }
    writeCameraFrame(*frame, t);
  });
}

// A stretch includes its start but not its end: with one from 2 to 5 s, a picture at 2.0 is hidden
// and one at 5.0 is shown. An open stretch hides whatever follows its start.
bool CameraTrackRecorder::hiddenAt(double e) {
  if (openSince_ && e >= *openSince_) return true;
  return std::any_of(closed_.begin(), closed_.end(), [e](const auto& i) { return i.start <= e && e < i.end; });
}

void CameraTrackRecorder::writeCameraFrame(const CameraFrame& frame, HostTime t) {
  HostTime start = 0;
  {
    std::lock_guard guard(lock_);
    if (failed_ || !sessionStart_) return;
    start = *sessionStart_;
    if (hiddenAt(secondsBetween(start, t))) return;
  }
  HostTime at = std::max(t, start);
  // Times in the camera file must rise strictly, so a picture at or before the last one written,
  // black ones included, is dropped.
  if (lastCameraTime_ && at <= *lastCameraTime_) return;
  // Reached only by a picture that is to be shown, so a camera hidden throughout makes no file and
  // finish() returns none.
  VideoEncoder* encoder = cameraEncoder(frame.width, frame.height);
  if (encoder == nullptr) return;
  // The file's first picture stands from time zero, so the pair begins together.
  if (!lastCameraTime_) at = start;
  const auto [w, h] = *cameraSize_;
  ffmpeg::FramePtr out = ffmpeg::allocateFrame(ffmpeg::PixelLayout::bgra, w, h);
  if (!out) return;
  // Pictures of another size than the first are cut to the file's shape and scaled to it.
  if (std::pair(frame.width, frame.height) != *firstCameraSize_) {
    // Each such picture is counted, but the warning is logged for the first alone.
    if (resized_++ == 0) {
      Log::capture().warning("camera pictures changed size from {}x{} to {}x{}; scaling them to the camera file",
                             firstCameraSize_->first, firstCameraSize_->second, frame.width, frame.height);
    }
  }
  const auto placement = placePicture(frame.width, frame.height, w, h, false);
  // The view points into the new frame's own plane, so the scaler draws directly into what the
  // encoder is given.
  const native::BgraView view{ffmpeg::planeData(out.get(), 0), w, h, ffmpeg::planeStride(out.get(), 0)};
  if (!worker_->scaler.draw(frame.view(), placement.crop, view, placement.place)) return;
  encoder->append(std::move(out), at);
  lastCameraTime_ = at;
}

// Returns the one camera writer, making it on the first call. A failure goes through disable(),
// after which writeCameraFrame() returns early, so the writer is not tried again. Must be called
// without lock_, which disable() takes.
VideoEncoder* CameraTrackRecorder::cameraEncoder(int width, int height) {
  if (cameraEncoder_) return cameraEncoder_.get();
  const auto [w, h] = cameraFileSize(width, height);
  auto path = validatedFileURL(settings_.paths.cameraPath, "camera_track.camera_path");
  NativeStatus free = path ? validateOutputURL(*path) : NativeStatus(std::unexpected(path.error()));
  if (!free) {
    disable("camera writer: " + free.error().message);
    return nullptr;
  }
  VideoEncoder::Settings file;
  file.url = *path;
  file.container = ContainerFormat::mp4;
  file.codec = VideoCodec::h264;
  file.width = w;
  file.height = h;
  file.fps = settings_.fps;
  file.bitrate = cameraBitrate(settings_.fps, w, h);
  file.keyframeIntervalSeconds = 2;
  auto encoder = VideoEncoder::create(file);
  if (!encoder) {
    disable("camera writer: " + encoder.error().message);
    return nullptr;
  }
  if (auto started = (*encoder)->start(); !started) {
    disable("camera writer: " + started.error().message);
    return nullptr;
  }
  // Stored only after it has started, so a set cameraEncoder_ means the file is this recorder's
  // own; cancel() relies on that.
  cameraEncoder_ = std::move(*encoder);
  cameraSize_ = std::pair(w, h);
  // The picture's own size, before rounding: a 641x481 camera has a 640x480 file, yet its pictures
  // do not count as resized.
  firstCameraSize_ = std::pair(width, height);
  return cameraEncoder_.get();
}

void CameraTrackRecorder::disable(const std::string& reason) {
  std::lock_guard guard(lock_);
  failed_ = true;
  if (!std::exchange(disabledLogged_, true)) Log::capture().error("camera track disabled: {}", reason);
}

void CameraTrackRecorder::setHidden(bool hidden, HostTime t) {
  // Queued like the pictures, so those posted before the hide are judged before it takes effect.
  post([this, hidden, t] {
    std::optional<HostTime> start;
    {
      std::lock_guard guard(lock_);
      start = sessionStart_;
      // Before the timeline starts this is 0, so a camera hidden early and shown at 4 s gives the
      // stretch 0 to 4, and one hidden and shown early gives none.
      const double e = start ? std::max(secondsBetween(*start, t), 0.0) : 0.0;
      if (hidden) {
        // A repeated hide keeps the first start.
        if (!openSince_) openSince_ = e;
      } else if (openSince_) {
        const double s = *std::exchange(openSince_, std::nullopt);
        const double end = std::max(s, e);
        if (end - s > kHiddenEpsilon) closed_.push_back({s, end});
      }
    }
    if (!hidden || !start || !cameraEncoder_ || !cameraSize_) return;
    // Black from the moment the camera is hidden until its next picture.
    const HostTime at = std::max(t, *start);
    if (lastCameraTime_ && at <= *lastCameraTime_) return;
    const auto [w, h] = *cameraSize_;
    ffmpeg::FramePtr black = ffmpeg::allocateFrame(ffmpeg::PixelLayout::bgra, w, h);
    if (!black) return;
    // Row by row, because the stride may be longer than the w * 4 bytes of picture in a row.
    for (int y = 0; y < h; ++y)
      std::fill_n(ffmpeg::planeData(black.get(), 0) + y * ffmpeg::planeStride(black.get(), 0), w * 4, 0);
    // This one picture stands for the whole hidden stretch, so it waits for the encoder to take it
    // (as the last picture of a finish does) instead of being dropped as a busy moment's picture.
    for (int i = 0; i < kBlackWaits && !cameraEncoder_->readyForMoreMediaData(); ++i) {
      // lock_ is free during the wait, so screen pictures go on; camera steps queue behind it for
      // about half a second at most.
      std::this_thread::sleep_for(kBlackWait);
    }
    if (!cameraEncoder_->append(std::move(black), at)) {
      Log::capture().warning(
          "the camera track's black picture at a hide was not taken; the camera file shows "
          "its last picture until it is shown again");
    }
    lastCameraTime_ = at;
  });
}

std::optional<CameraTrackResult> CameraTrackRecorder::finish(HostTime end) {
  // With the queue empty, the worker's members can be read from this thread, provided no pictures
  // or hides are posted from now on.
  drain();
  std::optional<HostTime> start;
  bool failed = false;
  std::vector<CameraTrackInterval> hidden;
  std::optional<double> openSince;
  {
    std::lock_guard guard(lock_);
    start = sessionStart_;
    failed = failed_;
    hidden = closed_;
    openSince = openSince_;
  }
  if (!cameraEncoder_ || failed || !cameraSize_ || !start) {
    cancel();
    return std::nullopt;
  }
  auto screen = screenEncoder_->finish(end);
  // The camera file is finished only if the screen file was, and the screen's error is carried
  // along, so one check below covers both.
  auto camera = screen ? cameraEncoder_->finish(end) : NativeResult<double>(std::unexpected(screen.error()));
  if (!camera) {
    Log::capture().error("camera track could not be finished: {}", camera.error().message);
    cancel();
    return std::nullopt;
  }
  if (openSince) {
    // The camera is still hidden at the end, so the stretch is closed there: hidden since 40 s
    // with an end at 42.5 s adds 40 to 42.5.
    const double last = std::max(secondsBetween(*start, end), 0.0);
    if (last - *openSince > kHiddenEpsilon) hidden.push_back({*openSince, last});
  }
  return CameraTrackResult{settings_.paths.screenPath, settings_.paths.cameraPath, cameraSize_->first,
                           cameraSize_->second, std::move(hidden)};
}

void CameraTrackRecorder::cancel() {
  {
    std::lock_guard guard(lock_);
    // Set first, so new screen pictures and camera pictures still in the queue are turned away
    // while the files are being dropped.
    failed_ = true;
  }
  screenEncoder_->cancel();
  // Only a camera file this recorder made is deleted: the path may name someone else's file.
  std::promise<void> done;
  post([this, &done] {
    if (cameraEncoder_) cameraEncoder_->cancel();
    done.set_value();
  });
  done.get_future().wait();
}

// The count is read on the worker, which needs no lock and takes in the pictures queued before the
// call.
int CameraTrackRecorder::resizedCameraFrames() const {
  std::promise<int> count;
  auto* self = const_cast<CameraTrackRecorder*>(this);
  self->post([self, &count] { count.set_value(self->resized_); });
  return count.get_future().get();
}

}  // namespace kovane::native::capture
