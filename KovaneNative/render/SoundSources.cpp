/*
 * Turns a planned composition into interleaved stereo float samples that a writer pulls chunk by
 * chunk. A track source walks the segments of one sound track, copying sound laid at its own
 * speed, stretching retimed sound through a tempo filter and writing silence for gaps, then
 * applies the gain curve. A music source lays its segments on a silent bed, and SoundMix adds
 * several sources into one stream. Every source keeps a frame position that moves forward with a
 * read and cannot be set back, so a second pass needs new sources.
 */
#include "render/SoundSources.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "render/Ticks.h"

namespace kovane::native::render {
namespace {

constexpr int kChannels = 2;
// Source samples fed to a retiming filter at a time.
constexpr std::size_t kTempoChunk = 4096;

// Reads one sound track from front to back. Decoders stay open for the life of the source and the
// tempo filter for the length of a segment, so consecutive chunks join without a restart.
class TrackSound : public SoundSource {
 public:
  // Members initialise in declaration order, so composition_ must stay declared before track_ and
  // total_, which read through it after the parameter has been moved from. A track index out of
  // range throws from at().
  TrackSound(std::shared_ptr<const Composition> composition, int track, GainCurve gain)
      : composition_(std::move(composition)),
        track_(&composition_->tracks.at(static_cast<std::size_t>(track))),
        gain_(std::move(gain)),
        total_(composition_->duration() * kSamplesPerTick) {}

  std::int64_t totalFrames() const override { return total_; }

  // Fills the chunk piece by piece, a piece ending where its segment or the chunk ends, whichever
  // comes first. Gain follows once the chunk is full and the position moves last, so a failed
  // piece leaves the position where it was.
  NativeResult<std::size_t> read(float* out, std::size_t frames) override {
    const auto count =
        static_cast<std::size_t>(std::min<std::int64_t>(static_cast<std::int64_t>(frames), total_ - position_));
    std::size_t done = 0;
    while (done < count) {
      const std::int64_t at = position_ + static_cast<std::int64_t>(done);
      // The division rounds down: samples 80 to 159 look up tick 1. Segment bounds are whole
      // ticks, so none falls inside those 80 samples.
      const Segment* segment = track_->segmentAt(at / kSamplesPerTick);
      float* dst = out + done * kChannels;
      if (segment == nullptr || !segment->source) {
        // Empty time (or past the track's end) up to the next segment.
        std::int64_t until = total_;
        // Segments lie in output order, so the first one starting after this sample bounds the
        // silence. With none left it runs to the composition's end, which may lie past this
        // track's own end.
        for (const auto& s : track_->segments()) {
          if (s.outStart * kSamplesPerTick > at) {
            until = s.outStart * kSamplesPerTick;
            break;
          }
        }
        const auto n =
            static_cast<std::size_t>(std::min<std::int64_t>(until - at, static_cast<std::int64_t>(count - done)));
        std::fill(dst, dst + n * kChannels, 0.0f);
        done += n;
        continue;
      }
      const std::int64_t segmentStart = segment->outStart * kSamplesPerTick;
      const std::int64_t segmentEnd = segment->outEnd() * kSamplesPerTick;
      const auto n =
          static_cast<std::size_t>(std::min<std::int64_t>(segmentEnd - at, static_cast<std::int64_t>(count - done)));
      auto reader = readerFor(*segment->source);
      if (!reader) return std::unexpected(reader.error());
      const std::int64_t sourceStart = segment->sourceStart * kSamplesPerTick;
      // Equal lengths mean unchanged speed, so samples are read straight from the recording, as
      // far into the source as the output is into the segment.
      if (segment->sourceLength == segment->outLength) {
        auto read = (*reader)->read(sourceStart + (at - segmentStart), n, dst);
        if (!read) return std::unexpected(read.error());
      } else {
        auto read = retimed(**reader, *segment, at - segmentStart, n, dst);
        if (!read) return std::unexpected(read.error());
      }
      done += n;
    }
    for (std::size_t i = 0; i < count; ++i) {
      // The curve is evaluated at the absolute output frame, so the chunk size does not affect the
      // envelope.
      const float g = gain_.atSample(position_ + static_cast<std::int64_t>(i));
      if (g == 1.0f) continue;
      out[i * kChannels] *= g;
      out[i * kChannels + 1] *= g;
    }
    position_ += static_cast<std::int64_t>(count);
    return count;
  }

 private:
  // Opens a decoder the first time a stream is needed and shares it between the segments that use
  // that stream. A failed open leaves the map entry null, so a later call tries again.
  NativeResult<ffmpeg::SoundStreamReader*> readerFor(const SourceStream& s) {
    auto& reader = readers_[{s.file, s.stream}];
    if (!reader) {
      auto opened = ffmpeg::SoundStreamReader::open(composition_->files.at(static_cast<std::size_t>(s.file)).path,
                                                    s.stream, kSampleRate, kChannels);
      if (!opened) return std::unexpected(opened.error());
      reader = std::move(*opened);
    }
    return reader.get();
  }

  // Frames [offset, offset + n) of a retimed segment's exact output.
  NativeStatus retimed(ffmpeg::SoundStreamReader& reader, const Segment& segment, std::int64_t offset, std::size_t n,
                       float* dst) {
    // The filter carries state from chunk to chunk, so it is reused only for the same segment and
    // moving forwards. A new segment, or an offset whose frames were already dropped, starts a
    // fresh filter from the segment's first source frame.
    if (tempoSegment_ != &segment || offset < tempoDone_) {
      // The tempo is source ticks per output tick: 1200 ticks laid in 600 give 2.
      auto made = ffmpeg::TempoStretch::make(static_cast<double>(segment.sourceLength) / segment.outLength);
      if (!made) return std::unexpected(made.error());
      tempo_ = std::move(*made);
      tempoSegment_ = &segment;
      tempoFed_ = 0;
      tempoDone_ = 0;
      tempoOut_.clear();
      tempoFinished_ = false;
    }
    const std::int64_t sourceFrames = segment.sourceLength * kSamplesPerTick;
    std::vector<float> chunk(kTempoChunk * kChannels);
    // Feeds source until the buffer reaches the last frame asked for. When the source runs out,
    // the filter is finished once to release what it still holds.
    while (tempoDone_ + static_cast<std::int64_t>(tempoOut_.size() / kChannels) <
           offset + static_cast<std::int64_t>(n)) {
      if (tempoFed_ < sourceFrames) {
        const auto feed = static_cast<std::size_t>(std::min<std::int64_t>(kTempoChunk, sourceFrames - tempoFed_));
        auto read = reader.read(segment.sourceStart * kSamplesPerTick + tempoFed_, feed, chunk.data());
        if (!read) return read;
        auto pushed = tempo_->push(chunk.data(), feed, tempoOut_);
        if (!pushed) return pushed;
        tempoFed_ += static_cast<std::int64_t>(feed);
      } else if (!tempoFinished_) {
        auto finished = tempo_->finish(tempoOut_);
        if (!finished) return finished;
        tempoFinished_ = true;
      } else {
        break;  // the retimed sound came out short: the rest is padded with silence
      }
    }
    // Here k counts from the first frame not yet dropped, and a frame outside the buffer becomes
    // silence.
    for (std::size_t i = 0; i < n; ++i) {
      const std::int64_t k = offset + static_cast<std::int64_t>(i) - tempoDone_;
      const bool have = k >= 0 && static_cast<std::size_t>(k) * kChannels + 1 < tempoOut_.size();
      dst[i * kChannels] = have ? tempoOut_[static_cast<std::size_t>(k) * kChannels] : 0.0f;
      dst[i * kChannels + 1] = have ? tempoOut_[static_cast<std::size_t>(k) * kChannels + 1] : 0.0f;
    }
    // Keep only what is still ahead.
    const std::int64_t consumed = std::clamp<std::int64_t>(offset + static_cast<std::int64_t>(n) - tempoDone_, 0,
                                                           static_cast<std::int64_t>(tempoOut_.size() / kChannels));
    // With 5000 frames buffered and 4096 just handed out, 904 stay for the next call. Counting the
    // dropped frames in tempoDone_ keeps offsets relative to the segment's start.
    tempoOut_.erase(tempoOut_.begin(), tempoOut_.begin() + static_cast<std::ptrdiff_t>(consumed) * kChannels);
    tempoDone_ += consumed;
    return {};
  }

  std::shared_ptr<const Composition> composition_;
  // Points into composition_, whose shared ownership keeps the track alive.
  const Track* track_;
  GainCurve gain_;
  std::int64_t total_;
  std::int64_t position_ = 0;
  std::map<std::pair<int, int>, std::unique_ptr<ffmpeg::SoundStreamReader>> readers_;
  std::unique_ptr<ffmpeg::TempoStretch> tempo_;
  const Segment* tempoSegment_ = nullptr;
  std::int64_t tempoFed_ = 0;   // source frames fed
  std::int64_t tempoDone_ = 0;  // output frames handed out and dropped
  std::vector<float> tempoOut_;
  bool tempoFinished_ = false;
};

// Lays the music segments over silence. The decoder is opened at the first read that has segments
// to lay, so a layer without segments touches no file.
class MusicSound : public SoundSource {
 public:
  MusicSound(MusicLayer music, std::int64_t total) : music_(std::move(music)), total_(total) {}
  std::int64_t totalFrames() const override { return total_; }

  NativeResult<std::size_t> read(float* out, std::size_t frames) override {
    const auto count =
        static_cast<std::size_t>(std::min<std::int64_t>(static_cast<std::int64_t>(frames), total_ - position_));
    std::fill(out, out + count * kChannels, 0.0f);
    if (!reader_ && !music_.segments.empty()) {
      auto opened = ffmpeg::SoundStreamReader::open(music_.path, 0, kSampleRate, kChannels);
      if (!opened) return std::unexpected(opened.error());
      reader_ = std::move(*opened);
    }
    const std::int64_t end = position_ + static_cast<std::int64_t>(count);
    for (const auto& s : music_.segments) {
      const auto from = static_cast<std::int64_t>(std::llround(s.outputTime * kSampleRate));
      const auto length = static_cast<std::int64_t>(std::llround(s.length * kSampleRate));
      const auto source = static_cast<std::int64_t>(std::llround(s.sourceStart * kSampleRate));
      // Clips the segment to this chunk and to the music's end. A segment from frame 72000 in a
      // chunk from 70000 is written 2000 frames into the buffer; a chunk from 75000 instead starts
      // reading 3000 frames into the segment.
      const std::int64_t lo = std::max(from, position_);
      const std::int64_t hi = std::min({from + length, end, music_.endSample});
      if (hi <= lo) continue;
      auto read =
          reader_->read(source + (lo - from), static_cast<std::size_t>(hi - lo), out + (lo - position_) * kChannels);
      if (!read) return std::unexpected(read.error());
    }
    for (std::size_t i = 0; i < count; ++i) {
      const float g = music_.gain.atSample(position_ + static_cast<std::int64_t>(i));
      out[i * kChannels] *= g;
      out[i * kChannels + 1] *= g;
    }
    position_ = end;
    return count;
  }

 private:
  MusicLayer music_;
  std::int64_t total_;
  std::int64_t position_ = 0;
  std::unique_ptr<ffmpeg::SoundStreamReader> reader_;
};

}  // namespace

std::unique_ptr<SoundSource> trackSound(std::shared_ptr<const Composition> composition, int track, GainCurve gain) {
  return std::make_unique<TrackSound>(std::move(composition), track, std::move(gain));
}

std::unique_ptr<SoundSource> musicSound(const MusicLayer& music, std::int64_t totalFrames) {
  return std::make_unique<MusicSound>(music, totalFrames);
}

SoundMix::SoundMix(std::vector<std::unique_ptr<SoundSource>> sources, std::int64_t totalFrames)
    : sources_(std::move(sources)), total_(totalFrames) {}

NativeResult<std::size_t> SoundMix::read(float* out, std::size_t frames) {
  const auto count =
      static_cast<std::size_t>(std::min<std::int64_t>(static_cast<std::int64_t>(frames), total_ - position_));
  std::fill(out, out + count * kChannels, 0.0f);
  scratch_.resize(count * kChannels);
  for (auto& source : sources_) {
    std::size_t got = 0;
    // A source may return fewer frames than asked, so it is pulled until the chunk is full or it
    // reports 0. After that it adds nothing, and the mix still returns the full count.
    while (got < count) {
      auto read = source->read(scratch_.data() + got * kChannels, count - got);
      if (!read) return std::unexpected(read.error());
      if (*read == 0) break;
      got += *read;
    }
    for (std::size_t i = 0; i < got * kChannels; ++i) out[i] += scratch_[i];
  }
  position_ += static_cast<std::int64_t>(count);
  return count;
}

}  // namespace kovane::native::render
