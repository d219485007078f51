#include "render/FrameSource.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <thread>

#include "platform/ffmpeg/FrameScaling.h"
#include "render/Ticks.h"

namespace kovane::native::render {
namespace {

// Frames in flight per queue: enough to keep workers busy across a decoder's keyframe stall,
// few enough that 1080p frames stay a few tens of megabytes.
constexpr std::size_t kQueueFrames = 8;
// Output times pass through divisions and sums: this close below a tick counts as on it.
constexpr double kTickSlack = 1e-6;

struct QueuedPicture {
  ffmpeg::PictureRef picture;
  bool same = false;  // the very picture handed over before it
};

// One decode thread's hand-over: the picture for each output frame, in order.
struct PictureQueue {
  std::deque<QueuedPicture> items;
  bool done = false;
};

}  // namespace

FrameClock FrameClock::gridWith(int rate, std::int64_t endTicks, const std::vector<double>& extra) {
  // Two times this close are one frame.
  constexpr double kSame = 1e-6;
  FrameClock grid{{}, rate, endTicks};
  FrameClock merged;
  const std::int64_t frames = grid.count();
  const double end = ticksToSeconds(endTicks);
  auto it = extra.begin();
  const auto take = [&](double time) {
    if (merged.times.empty() || time - merged.times.back() > kSame) merged.times.push_back(time);
  };
  for (std::int64_t k = 0; k < frames; ++k) {
    const double at = grid.at(k);
    for (; it != extra.end() && *it < at; ++it) {
      if (*it >= 0) take(*it);
    }
    take(at);
  }
  for (; it != extra.end() && *it < end; ++it) take(*it);
  return merged;
}

std::int64_t FrameClock::count() const {
  if (!times.empty()) return static_cast<std::int64_t>(times.size());
  if (rate <= 0 || endTicks <= 0) return 0;
  // Frame k starts at k / rate; frames start while that is before the end.
  return (endTicks * rate + kTicksPerSecond - 1) / kTicksPerSecond;
}

double FrameClock::at(std::int64_t index) const {
  if (!times.empty()) return times[static_cast<std::size_t>(index)];
  return static_cast<double>(index) / rate;
}

struct FrameSource::Shared {
  std::shared_ptr<const Composition> composition;
  std::shared_ptr<const FrameDrawer> drawer;
  FrameClock clock;
  std::int64_t count = 0;
  int width = 0;
  int height = 0;
  std::vector<std::int64_t> clipStarts;
  bool markRepeats = false;
  std::unique_ptr<ffmpeg::PicturePool> outputs;

  // One lock; a condition for each kind of waiter, so a hand-over wakes only the thread that can
  // go on (a minute of export hands over thousands of frames).
  std::mutex lock;
  std::condition_variable roomInQueue;   // decode threads
  std::condition_variable picturesIn;    // workers waiting for a frame's pictures
  std::condition_variable roomToFinish;  // workers too far ahead of the writer
  std::condition_variable finishedOne;   // the writer
  std::atomic<bool> cancelled{false};
  std::optional<NativeError> error;
  std::vector<PictureQueue> queues;  // per decoded track: screen, then camera
  std::int64_t nextJob = 0;          // the next frame a worker takes
  std::map<std::int64_t, RenderedFrame> finished;
  std::int64_t nextOut = 0;
  std::shared_ptr<ffmpeg::Picture> handedOut;  // the picture of the frame next() handed out last

  void fail(NativeError e) {
    std::lock_guard guard(lock);
    if (!error) error = std::move(e);
    wakeAll();
  }
  bool stopping() const { return cancelled.load() || error.has_value(); }
  void wakeAll() {
    roomInQueue.notify_all();
    picturesIn.notify_all();
    roomToFinish.notify_all();
    finishedOne.notify_all();
  }

  // Decode thread of one track: the picture at every output time, running forward.
  void decode(int track, std::size_t queue, bool holdLastOnEmpty) {
    const Track& t = composition->tracks.at(static_cast<std::size_t>(track));
    std::map<std::pair<int, int>, std::unique_ptr<ffmpeg::VideoStreamDecoder>> decoders;
    ffmpeg::PictureRef last;
    ffmpeg::PictureRef handed;  // the picture of the previous output frame
    auto nextClip = clipStarts.begin();
    for (std::int64_t i = 0; i < count; ++i) {
      if (cancelled.load()) break;
      const double time = clock.at(i);
      ffmpeg::PictureRef picture;
      const double tick = time * kTicksPerSecond;
      // A clip's gaps hold its own last picture, never the clip before it.
      for (; nextClip != clipStarts.end() && static_cast<double>(*nextClip) <= tick; ++nextClip) last.reset();
      // A time a rounding short of a segment's start is at it.
      const Segment* segment = t.segmentAt(static_cast<std::int64_t>(std::floor(tick + kTickSlack)));
      if (segment != nullptr && segment->source) {
        const auto key = std::pair{segment->source->file, segment->source->stream};
        auto& decoder = decoders[key];
        if (!decoder) {
          auto opened = ffmpeg::VideoStreamDecoder::open(
              composition->files.at(static_cast<std::size_t>(segment->source->file)).path, segment->source->stream);
          if (!opened) return fail(opened.error());
          decoder = std::move(*opened);
        }
        const double into = (tick - static_cast<double>(segment->outStart)) *
                            static_cast<double>(segment->sourceLength) / static_cast<double>(segment->outLength);
        auto frame = decoder->frameAt((static_cast<double>(segment->sourceStart) + into) / kTicksPerSecond);
        if (!frame) return fail(frame.error());
        picture = *frame;
        last = picture;
      } else if (holdLastOnEmpty) {
        picture = last;  // empty time shows the last screen picture, else black
      }
      // A picture decoded anew with the same pixels counts as the one before it.
      if (markRepeats && picture && handed && picture != handed && ffmpeg::samePixels(*picture, *handed)) {
        picture = handed;
      }
      const bool same = i > 0 && picture == handed;
      handed = picture;
      std::unique_lock guard(lock);
      roomInQueue.wait(guard, [&] { return stopping() || queues[queue].items.size() < kQueueFrames; });
      if (stopping()) return;
      queues[queue].items.push_back({std::move(picture), same});
      picturesIn.notify_one();
    }
    std::lock_guard guard(lock);
    queues[queue].done = true;
    picturesIn.notify_all();
  }

  // The frame at `time` into `out`, drawn at the drawer's size and scaled when that differs.
  bool draw(render::FrameWorkspace& workspace, const ffmpeg::Picture* screen, const ffmpeg::Picture* camera,
            double time, const YuvImage& out, bool drawerSize) const {
    if (drawerSize) {
      drawer->render(workspace, screen, camera, time, out);
      return true;
    }
    auto& canvas = workspace.canvas;
    if (!canvas) canvas = ffmpeg::allocatePicture(drawer->width(), drawer->height(), drawer->hasAlpha());
    if (!canvas) return false;
    drawer->render(workspace, screen, camera, time, canvas->view());
    const YuvImage view = canvas->view();
    workspace.scaler.scale(view, {0, 0, view.width, view.height}, out, {0, 0, width, height});
    return true;
  }

  static bool scaleWhole(render::FrameWorkspace& workspace, const ffmpeg::Picture& picture, const YuvImage& out) {
    const YuvImage view = picture.view();
    return workspace.scaler.scale(view, {0, 0, view.width, view.height}, out, {0, 0, out.width, out.height});
  }

  // A frame worker: takes the next output frame's pictures, renders, hands the frame to the
  // reorder stage.
  void work() {
    render::FrameWorkspace workspace;
    while (true) {
      std::int64_t index = 0;
      std::vector<ffmpeg::PictureRef> pictures;
      bool same = true;
      {
        std::unique_lock guard(lock);
        picturesIn.wait(guard, [&] {
          if (stopping() || nextJob >= count) return true;
          return std::all_of(queues.begin(), queues.end(), [](const PictureQueue& q) { return !q.items.empty(); });
        });
        if (stopping() || nextJob >= count) return;
        index = nextJob++;
        for (auto& q : queues) {
          same = same && q.items.front().same;
          pictures.push_back(std::move(q.items.front().picture));
          q.items.pop_front();
        }
        roomInQueue.notify_all();
        // The pictures of the next frame may be in already, for another worker; after the last
        // frame every idle worker may end.
        if (nextJob >= count) {
          picturesIn.notify_all();
        } else {
          picturesIn.notify_one();
        }
        // Bounded reorder: a worker far ahead of the writer waits.
        roomToFinish.wait(guard,
                          [&] { return stopping() || index < nextOut + static_cast<std::int64_t>(kQueueFrames); });
        if (stopping()) return;
      }
      const double time = clock.at(index);
      const ffmpeg::Picture* screen = pictures[0].get();
      const ffmpeg::Picture* camera = pictures.size() > 1 ? pictures[1].get() : nullptr;
      const bool drawerSize = drawer->width() == width && drawer->height() == height;
      const bool asIs = drawer->showsScreenAsIs(screen, time);
      // The frame before showed this very picture as it is: this frame is that one again.
      const bool heldOver = asIs && same && drawer->showsScreenAsIs(screen, clock.at(index - 1));
      std::shared_ptr<ffmpeg::Picture> out;
      if (asIs && drawerSize) {
        out = ffmpeg::sharedPlanes(*screen);  // no copy of a picture shown as it is
      } else if (heldOver) {
        // Scaled once: the writer is handed the previous frame's picture again (next()).
      } else if (asIs) {
        // Only scaled: straight from the picture, with no canvas of the drawer's size between.
        out = outputs->get();
        if (out && !scaleWhole(workspace, *screen, out->view())) out.reset();
      } else {
        out = outputs->get();
        if (out && !draw(workspace, screen, camera, time, out->view(), drawerSize)) out.reset();
      }
      if (!out && !heldOver) return fail(NativeError::platform("out of memory"));
      const bool repeat = markRepeats && heldOver;
      std::lock_guard guard(lock);
      finished[index] = {index, time, std::move(out), repeat};
      if (index == nextOut) finishedOne.notify_one();
    }
  }
};

FrameSource::FrameSource(std::shared_ptr<const Composition> composition, std::shared_ptr<const FrameDrawer> drawer,
                         int screenTrack, std::optional<int> cameraTrack, Options options)
    : shared_(std::make_shared<Shared>()) {
  Shared& s = *shared_;
  s.composition = std::move(composition);
  s.drawer = std::move(drawer);
  s.clock = std::move(options.clock);
  s.count = s.clock.count();
  s.width = options.width > 0 ? options.width : s.drawer->width();
  s.height = options.height > 0 ? options.height : s.drawer->height();
  s.clipStarts = std::move(options.clipStarts);
  s.markRepeats = options.markRepeats;
  std::sort(s.clipStarts.begin(), s.clipStarts.end());
  s.outputs = std::make_unique<ffmpeg::PicturePool>(s.width, s.height, s.drawer->hasAlpha());
  shared_->queues.resize(cameraTrack ? 2 : 1);
  int workers = options.workers;
  if (workers <= 0) workers = static_cast<int>(std::clamp(std::thread::hardware_concurrency() / 2, 1u, 4u));
  threads_.emplace_back([s = shared_, screenTrack] { s->decode(screenTrack, 0, true); });
  if (cameraTrack) threads_.emplace_back([s = shared_, c = *cameraTrack] { s->decode(c, 1, false); });
  for (int i = 0; i < workers; ++i) threads_.emplace_back([s = shared_] { s->work(); });
}

FrameSource::~FrameSource() {
  cancel();
  threads_.clear();  // jthreads join
}

std::int64_t FrameSource::frameCount() const {
  return shared_->count;
}
int FrameSource::width() const {
  return shared_->width;
}
int FrameSource::height() const {
  return shared_->height;
}

void FrameSource::cancel() {
  std::lock_guard guard(shared_->lock);
  shared_->cancelled = true;
  shared_->wakeAll();
}

NativeResult<std::optional<RenderedFrame>> FrameSource::next() {
  Shared& s = *shared_;
  std::unique_lock guard(s.lock);
  if (s.nextOut >= s.count) return std::optional<RenderedFrame>();
  s.finishedOne.wait(guard, [&] { return s.stopping() || s.finished.contains(s.nextOut); });
  if (s.error) return std::unexpected(*s.error);
  if (s.cancelled) return std::optional<RenderedFrame>();
  auto node = s.finished.extract(s.nextOut);
  ++s.nextOut;
  s.roomToFinish.notify_all();
  RenderedFrame& frame = node.mapped();
  if (!frame.picture) frame.picture = s.handedOut;  // a frame held over from the one before
  s.handedOut = frame.picture;
  return std::optional<RenderedFrame>(std::move(frame));
}

}  // namespace kovane::native::render
