/*
 * Turns a source's frames into a GIF in two passes that share one pattern: the job's thread reads
 * frames and feeds them to workers, and a settle function on that same thread takes the results
 * back in order. The first pass builds the palette and, within a byte budget, keeps packed frames;
 * the second maps those frames, or newly rendered ones, and writes them. Since palette, file and
 * progress are touched only in settle, they need no locks.
 */
#include "export/GifPasses.h"

#include <algorithm>
#include <atomic>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "export/OrderedWork.h"
#include "platform/ffmpeg/GifEncoding.h"
#include "platform/ffmpeg/PackedFrames.h"

namespace kovane::native {
namespace {

// The palette's pass holds two thirds of the progress (it renders every frame), the mapping the
// rest; each reports at every fifth frame, from 0.
constexpr double kFirstShare = 2.0 / 3;

// Maps a frame index onto the pass's part of the progress. In the second pass, frame 50 of 100
// gives 2/3 + 1/3 * 50/100, about 0.83. The last index is count - 1, so a pass stops just short of
// its full share. A count of 0 is raised to 1 to avoid dividing by zero.
void reportFrame(const ExportJob& job, double from, double share, std::int64_t index, std::int64_t count) {
  if (index % 5 == 0) {
    job.emitProgress(from + share * static_cast<double>(index) / static_cast<double>(std::max<std::int64_t>(count, 1)));
  }
}

NativeError passFailed(std::string message) {
  return NativeError(ErrorCode::exportFailed, std::move(message));
}
NativeError readFailed(const NativeError& error) {
  return passFailed("A frame couldn't be read for the GIF: " + error.message);
}
NativeError outOfMemory() {
  return passFailed("The GIF failed: out of memory");
}

// Threads for the per-frame work beside the job's own: mapping onto the palette is most of a
// GIF's time, and frames map independently of each other.
int workerThreads() {
  // hardware_concurrency() may return 0 when the number is unknown; the clamp makes that one
  // thread.
  return static_cast<int>(std::clamp(std::thread::hardware_concurrency(), 1u, 8u));
}

// Puts the item to the workers once fewer than two a thread are in flight, settling results (in
// order) until then.
template <class Work, class Item, class Settle>
NativeStatus feed(Work& work, int threads, Item item, Settle& settle) {
  // This bounds how many full-size pictures wait in memory: with 4 threads, settling starts once 8
  // items are in flight. When settling fails, the new item is never queued.
  while (work.inFlight() >= static_cast<std::size_t>(2 * threads)) {
    if (auto ok = settle(); !ok) return ok;
  }
  work.put(std::move(item));
  return {};
}

// Must follow the last feed of a pass, because feed leaves up to two results a thread unsettled,
// and those are the final frames.
template <class Work, class Settle>
NativeStatus drain(Work& work, Settle& settle) {
  while (work.inFlight() > 0) {
    if (auto ok = settle(); !ok) return ok;
  }
  return {};
}

// The writer's stop stays attached to the job for one pass.
class Attached {
 public:
  explicit Attached(ExportJob& job) : job_(job) {}
  // Declare an Attached after the frame source it points to. Destruction runs in reverse, so the
  // job lets go of the source before the source dies. This also runs when nothing was attached, as
  // in a second pass over kept frames.
  ~Attached() { job_.detach(); }
  Attached(const Attached&) = delete;
  Attached& operator=(const Attached&) = delete;
  // False means the job did not take the stop; callers end the pass as cancelled.
  bool to(render::FrameSource& frames) {
    return job_.attach([f = &frames] { f->cancel(); });
  }

 private:
  ExportJob& job_;
};

// The next rendered frame; none at the end.
NativeResult<std::optional<render::RenderedFrame>> nextFrame(ExportJob& job, render::FrameSource& frames) {
  if (job.cancelled()) return std::unexpected(cancelledError());
  auto frame = frames.next();
  // Checked again because a cancel can arrive while next() is running. The job then reports a
  // cancel, whatever next() returned.
  if (job.cancelled()) return std::unexpected(cancelledError());
  if (!frame) return std::unexpected(readFailed(frame.error()));
  return std::move(*frame);
}

struct ToColour {
  std::shared_ptr<ffmpeg::Picture> picture;
  bool repeat = false;
};
// None for a repeat.
struct Coloured {
  ffmpeg::FramePtr colours;
  std::shared_ptr<const ffmpeg::PackedFrame> packed;  // while frames are kept
};

// What the first pass leaves for the second.
struct Gathered {
  ffmpeg::FramePtr palette;
  bool kept = true;
  // Every frame in order; a repeat shares the frame before it.
  std::vector<std::shared_ptr<const ffmpeg::PackedFrame>> frames;
};

NativeResult<Gathered> gatherPalette(ExportJob& job, const GifPasses& passes, render::FrameSource& frames) {
  auto palette = ffmpeg::GifPalette::open(passes.size.width, passes.size.height);
  if (!palette) return std::unexpected(palette.error());
  const int threads = workerThreads();
  Gathered gathered;
  // The job's thread clears this in settle while workers read it, hence the atomic. It is declared
  // before colouring, whose workers hold a reference to it.
  std::atomic<bool> keep = true;
  std::size_t keptBytes = 0;
  // The outer function makes a converter and a packer for each function it returns, so no two of
  // those share scratch state.
  OrderedWork<ToColour, Coloured> colouring(threads, [&passes, &keep] {
    auto colours = std::make_shared<ffmpeg::GifColours>(passes.size.width, passes.size.height);
    auto packer = std::make_shared<ffmpeg::FramePacker>();
    return [&keep, colours, packer](ToColour& frame) -> NativeResult<Coloured> {
      if (frame.repeat) return Coloured{};
      Coloured done{colours->convert(frame.picture->view()), nullptr};
      // The full-size picture is no longer needed once converted, so it is let go before packing.
      frame.picture.reset();
      if (!done.colours) return std::unexpected(outOfMemory());
      if (keep.load()) done.packed = packer->pack(done.colours.get());
      return done;
    };
  });
  ffmpeg::FramePtr colours;  // the latest frame's
  std::shared_ptr<const ffmpeg::PackedFrame> packed;
  std::int64_t added = 0;
  auto settle = [&]() -> NativeStatus {
    auto done = colouring.take();
    if (!done) return std::unexpected(done.error());
    // A repeat comes back without colours, so the previous frame's stay in place: they are counted
    // into the palette again and the same packed frame is listed again. Its bytes are charged
    // once, so 100 frames with 60 repeats cost the budget 40.
    if (done->colours) {
      colours = std::move(done->colours);
      packed = std::move(done->packed);
      if (keep && packed) keptBytes += packed->size();
      // Keeping is all or nothing, since the second pass reads either the whole list or a new
      // source. One frame that could not be packed, or a total above the limit, drops the list for
      // good; a total exactly at the limit still fits.
      if (keep && (!packed || keptBytes > passes.keptBytesLimit)) {
        keep = false;
        gathered.frames = {};
      }
    }
    if (!colours) return std::unexpected(outOfMemory());
    if (auto ok = (*palette)->add(colours.get()); !ok) return ok;
    if (keep) gathered.frames.push_back(packed);
    reportFrame(job, 0, kFirstShare, added++, passes.frames);
    return {};
  };
  for (;;) {
    auto frame = nextFrame(job, frames);
    if (!frame) return std::unexpected(frame.error());
    if (!*frame) break;
    if (auto ok = feed(colouring, threads, ToColour{std::move((*frame)->picture), (*frame)->repeat}, settle); !ok) {
      return std::unexpected(ok.error());
    }
  }
  // The palette may be finished only after the frames still in flight have been added to it.
  if (auto ok = drain(colouring, settle); !ok) return std::unexpected(ok.error());
  auto chosen = (*palette)->finish();
  if (!chosen) return std::unexpected(chosen.error());
  gathered.palette = std::move(*chosen);
  gathered.kept = keep;
  return gathered;
}

// A kept frame, or one rendered again; nothing to map for a repeat.
struct ToMap {
  std::shared_ptr<const ffmpeg::PackedFrame> packed;
  std::shared_ptr<ffmpeg::Picture> picture;
  bool repeat = false;
  std::int64_t index = 0;
};

NativeStatus mapFrames(ExportJob& job, const GifPasses& passes, Gathered& gathered, ffmpeg::GifFile& file) {
  std::unique_ptr<render::FrameSource> frames;
  Attached attached(job);
  if (!gathered.kept) {
    frames = passes.open();
    if (!frames) return std::unexpected(passFailed("The input has no video track"));
    if (!attached.to(*frames)) return std::unexpected(cancelledError());
  }
  const int threads = workerThreads();
  const AVFrame* palette = gathered.palette.get();
  OrderedWork<ToMap, ffmpeg::FramePtr> mapping(threads, [&passes, palette] {
    auto opened = ffmpeg::GifMapping::open(passes.size.width, passes.size.height, palette);
    std::shared_ptr<ffmpeg::GifMapping> mapper = opened ? std::move(*opened) : nullptr;
    // Opening the mapping can fail here, where there is no result to return. The error is stored
    // and handed back with the first item, and settle then ends the pass.
    const std::optional<NativeError> broken = opened ? std::nullopt : std::optional(opened.error());
    auto colours = std::make_shared<ffmpeg::GifColours>(passes.size.width, passes.size.height);
    auto packer = std::make_shared<ffmpeg::FramePacker>();
    return [=](ToMap& frame) -> NativeResult<ffmpeg::FramePtr> {
      if (!mapper) return std::unexpected(*broken);
      if (frame.repeat) return ffmpeg::FramePtr();
      ffmpeg::FramePtr source = frame.packed ? packer->unpack(*frame.packed) : colours->convert(frame.picture->view());
      frame.packed.reset();
      frame.picture.reset();
      if (!source) return std::unexpected(outOfMemory());
      return mapper->map(source.get(), frame.index);
    };
  });
  ffmpeg::FramePtr last;  // the latest frame mapped
  std::int64_t written = 0;
  auto settle = [&]() -> NativeStatus {
    auto done = mapping.take();
    if (!done) return std::unexpected(done.error());
    // An empty result marks a repeat, so the last mapped frame is written again under the next
    // index.
    if (*done) last = std::move(*done);
    if (!last) return std::unexpected(outOfMemory());
    reportFrame(job, kFirstShare, 1 - kFirstShare, written, passes.frames);
    if (auto ok = file.write(last.get(), written); !ok) return ok;
    ++written;
    return {};
  };
  // Every kept frame lives until this pass takes it, so one at the address of the frame before it
  // is that frame.
  const ffmpeg::PackedFrame* previous = nullptr;
  for (std::int64_t i = 0; i < passes.frames; ++i) {
    ToMap item;
    item.index = i;
    if (gathered.kept) {
      if (job.cancelled()) return std::unexpected(cancelledError());
      auto& packed = gathered.frames.at(static_cast<std::size_t>(i));
      item.repeat = packed.get() == previous;
      previous = packed.get();
      // Moving the pointer out of the list lets a packed frame be freed as soon as its last user
      // has unpacked it, so memory falls as the pass goes on.
      item.packed = std::move(packed);
    } else {
      auto frame = nextFrame(job, *frames);
      if (!frame) return std::unexpected(frame.error());
      // The second rendering must give as many frames as passes.frames says; ending early is a
      // failure, not a shorter GIF.
      if (!*frame) return std::unexpected(passFailed("A frame couldn't be read for the GIF: the frame is missing"));
      item.picture = std::move((*frame)->picture);
      item.repeat = (*frame)->repeat;
    }
    if (auto ok = feed(mapping, threads, std::move(item), settle); !ok) return ok;
  }
  return drain(mapping, settle);
}

}  // namespace

NativeStatus writeGifFrames(ExportJob& job, const GifPasses& passes) {
  // A placeholder until the first pass assigns its result. The inner block ends that pass's source
  // and its attachment before mapFrames may open another.
  NativeResult<Gathered> gathered = std::unexpected(cancelledError());
  {
    auto frames = passes.open();
    if (!frames) return std::unexpected(passFailed("The input has no video track"));
    Attached attached(job);
    if (!attached.to(*frames)) return std::unexpected(cancelledError());
    gathered = gatherPalette(job, passes, *frames);
  }
  if (!gathered) return std::unexpected(gathered.error());
  // Created only once the palette exists, so a failed first pass never opens the working file.
  auto file = ffmpeg::GifFile::create(job.workingPath(), passes.size.width, passes.size.height, passes.fps);
  if (!file) return std::unexpected(file.error());
  if (auto ok = mapFrames(job, passes, *gathered, **file); !ok) {
    (*file)->cancel();
    return ok;
  }
  // A cancel that arrives after the last frame was read is still honoured here, before the file is
  // finished.
  if (job.cancelled()) {
    (*file)->cancel();
    return std::unexpected(cancelledError());
  }
  if (auto finished = (*file)->finish(); !finished) {
    (*file)->cancel();
    return finished;
  }
  return {};
}

}  // namespace kovane::native
