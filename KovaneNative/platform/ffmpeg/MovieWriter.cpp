#include "platform/ffmpeg/MovieWriter.h"

extern "C" {
#include <libavutil/audio_fifo.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
}

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cmath>
#include <condition_variable>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <deque>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "bridge/Log.h"
#include "bridge/StopTrace.h"
#include "platform/ffmpeg/AacEncoder.h"
#include "platform/ffmpeg/CheckedAacEncoder.h"
#include "platform/ffmpeg/FrameConverter.h"
#include "platform/ffmpeg/Handles.h"
#include "platform/ffmpeg/IndexInPlace.h"
#include "platform/ffmpeg/PrimingEdits.h"
#include "platform/ffmpeg/RegularMovie.h"

namespace kovane::native::ffmpeg {
namespace {

constexpr AVRational kMicros{1, 1000000};
constexpr int kAacRate = 48000;
constexpr int kAacBitRate = 160000;
// How far a block of sound may start from where the samples so far end before the writer fills
// the gap with silence or drops the overlap.
constexpr std::int64_t kAudioSlack = kAacRate / 50;
// Silence goes into a track a second at a time, so a long gap never needs a long buffer.
constexpr int kSilenceChunk = kAacRate;
constexpr int kIoBufferSize = 1 << 16;
// A fragment ends once it holds this much, so what a killed writer loses stays well under a second;
// the first one ends after its first picture, and those of the movie's first seconds (a recording
// killed as it begins) once they hold half as much.
constexpr std::int64_t kFragmentMicros = 500'000;
constexpr std::int64_t kEarlyFragmentMicros = 250'000;
constexpr std::int64_t kEarlyMicros = 2'000'000;
// A picture that stood this long was a still screen's, sent again by its owner so that the time
// reaches the file: its fragment ends with it at once instead of waiting to hold more.
constexpr std::int64_t kStillMicros = 200'000;
// Sound waits for the first picture to leave the video encoder at most this many packets a track:
// two minutes, a few megabytes. An encoder that looks ahead holds its first pictures for a while
// (seconds at a low frame rate), and the capture engine sends a still screen's picture again
// every second, so this is a bound that use never reaches.
constexpr std::size_t kHeldAudioPerTrack = 120 * kAacRate / 1024;
// The most a regular movie's interleaving holds back of one stream to wait for the other's packets
// of the same time.
constexpr std::int64_t kInterleaveMicros = 60'000'000;
// Blocks of sound a writer encoding it aside takes ahead of its encoder: a few tenths of a second.
constexpr std::size_t kSoundJobsAhead = 8;

struct FifoFree {
  void operator()(AVAudioFifo* f) const { av_audio_fifo_free(f); }
};

// Stereo samples in an encoder's own sample format, planar or interleaved.
class SampleBlock {
 public:
  SampleBlock(AVSampleFormat format, int frames) : format_(format) {
    av_samples_alloc(data_, &linesize_, 2, std::max(frames, 1), format, 0);
  }
  ~SampleBlock() { av_freep(&data_[0]); }
  SampleBlock(const SampleBlock&) = delete;
  SampleBlock& operator=(const SampleBlock&) = delete;

  std::uint8_t** data() { return data_; }
  // The planes from sample `skip` on, as the audio FIFO takes them.
  void** planes(int skip = 0) {
    const int bytes = av_get_bytes_per_sample(format_) * (av_sample_fmt_is_planar(format_) ? 1 : 2);
    for (int i = 0; i < 2; ++i) shifted_[i] = data_[i] != nullptr ? data_[i] + skip * bytes : nullptr;
    return reinterpret_cast<void**>(shifted_);
  }

 private:
  AVSampleFormat format_;
  int linesize_ = 0;
  std::uint8_t* data_[2] = {nullptr, nullptr};
  std::uint8_t* shifted_[2] = {nullptr, nullptr};
};

// The file behind the muxer: a descriptor this writer opened with O_EXCL.
int writeToFile(void* opaque, std::uint8_t* data, int size) {
  const int fd = *static_cast<int*>(opaque);
  int done = 0;
  while (done < size) {
    const ssize_t n = ::write(fd, data + done, static_cast<std::size_t>(size - done));
    if (n < 0) {
      if (errno == EINTR) continue;
      return AVERROR(errno);
    }
    done += static_cast<int>(n);
  }
  return done;
}

std::int64_t seekInFile(void* opaque, std::int64_t offset, int whence) {
  const int fd = *static_cast<int*>(opaque);
  if (whence == AVSEEK_SIZE) {
    struct stat facts {};
    return fstat(fd, &facts) == 0 ? static_cast<std::int64_t>(facts.st_size) : AVERROR(errno);
  }
  const off_t at = lseek(fd, static_cast<off_t>(offset), whence & ~AVSEEK_FORCE);
  return at < 0 ? AVERROR(errno) : static_cast<std::int64_t>(at);
}

NativeError failed(ErrorCode code, std::string message) {
  return NativeError(code, std::move(message));
}

const char* codecName(VideoCodec codec) {
  switch (codec) {
    case VideoCodec::h264: return "h264";
    case VideoCodec::hevc: return "hevc";
    case VideoCodec::prores422: return "prores422";
  }
  return "h264";
}

AVRational videoTimeBase(const MovieSettings& settings) {
  if (!settings.frameGrid) return kMicros;
  return AVRational{1, std::max(settings.fps, 1) * std::max(settings.ticksPerFrame, 1)};
}

const char* encoderNameFor(VideoCodec codec) {
  return codec == VideoCodec::prores422 ? "prores_ks" : codec == VideoCodec::hevc ? "libx265" : "libx264";
}

}  // namespace

// Packets made but not yet written: null while sound is written as it is encoded.
using SoundOut = std::vector<PacketPtr>*;

struct MovieWriter::State {
  // The sound's encoding on a thread of its own (MovieSettings::soundAside). Its packets wait
  // until the caller next touches the file, and reach it in the order they would have otherwise.
  struct SoundLane {
    struct Job {
      int track = 0;
      std::vector<float> samples;
      int frames = 0;
      std::int64_t micros = 0;
    };
    std::mutex lock;
    std::condition_variable changed;
    std::deque<Job> jobs;
    bool busy = false;
    bool stopping = false;
    std::vector<PacketPtr> made;
    std::optional<NativeError> error;
    std::jthread thread;
  };

  struct AudioTrack {
    CodecContextPtr codec;
    std::unique_ptr<CheckedAacEncoder> checked;  // encodes instead of `codec` when peaks are checked
    AVStream* stream = nullptr;
    SwrPtr resampler;
    std::unique_ptr<AVAudioFifo, FifoFree> fifo;
    FramePtr frame;
    PacketPtr packet{av_packet_alloc()};
    std::int64_t nextInput = INT64_MIN;  // output-sample position the next input sample lands at
    std::int64_t fifoStart = 0;          // position of the first sample waiting in the fifo
  };

  MovieSettings settings;
  int fd = -1;
  bool created = false;
  AVIOContext* io = nullptr;
  AVFormatContext* format = nullptr;
  CodecContextPtr video;
  AVStream* videoStream = nullptr;
  std::vector<AudioTrack> audio;
  std::unique_ptr<FrameConverter> converter;
  PacketPtr packet{av_packet_alloc()};
  PacketPtr pendingVideo{av_packet_alloc()};
  bool hasPendingVideo = false;
  bool videoWritten = false;
  std::vector<PacketPtr> heldAudio;
  bool heldAudioDropped = false;
  std::int64_t fragmentStart = 0;  // video stream time of the open fragment's first picture
  bool fragmentWritten = false;
  std::int64_t lastKeyMicros = INT64_MIN;
  std::int64_t lastVideoMicros = INT64_MIN;
  bool ended = false;
  // Where the file's last whole fragment ends (at first, its header and the room for the index);
  // -1 for a movie not written in fragments.
  std::int64_t wholeEnd = -1;
  std::unique_ptr<SoundLane> lane;

  ~State() {
    stopLane();
    closeFile();
  }

  void startLane() {
    lane = std::make_unique<SoundLane>();
    lane->thread = std::jthread([this] { runLane(); });
  }

  void stopLane() {
    if (!lane) return;
    {
      std::lock_guard guard(lane->lock);
      lane->stopping = true;
    }
    lane->changed.notify_all();
    lane->thread = {};  // joins
    lane.reset();
  }

  void runLane() {
    SoundLane& l = *lane;
    std::unique_lock guard(l.lock);
    while (true) {
      l.changed.wait(guard, [&] { return l.stopping || !l.jobs.empty(); });
      if (l.stopping) return;
      SoundLane::Job job = std::move(l.jobs.front());
      l.jobs.pop_front();
      l.busy = true;
      guard.unlock();
      std::vector<PacketPtr> made;
      auto ok =
          takeSound(audio[static_cast<std::size_t>(job.track)], job.samples.data(), job.frames, job.micros, &made);
      guard.lock();
      l.busy = false;
      for (auto& p : made) l.made.push_back(std::move(p));
      if (!ok && !l.error) {
        l.error = ok.error();
        l.jobs.clear();
      }
      l.changed.notify_all();
    }
  }

  // A block of sound for the lane; waits while it is far enough ahead.
  NativeStatus putSound(int track, const float* samples, int frames, std::int64_t micros) {
    SoundLane& l = *lane;
    SoundLane::Job job{track,
                       std::vector<float>(samples, samples + static_cast<std::size_t>(frames) *
                                                                 std::max(settings.audioInputChannels, 1)),
                       frames, micros};
    std::unique_lock guard(l.lock);
    l.changed.wait(guard, [&] { return l.error || l.jobs.size() < kSoundJobsAhead; });
    if (l.error) return std::unexpected(*l.error);
    l.jobs.push_back(std::move(job));
    l.changed.notify_all();
    return {};
  }

  // Waits for the lane to encode every block it was given and writes what it made, in order.
  NativeStatus settleSound() {
    if (!lane) return {};
    SoundLane& l = *lane;
    std::vector<PacketPtr> made;
    {
      std::unique_lock guard(l.lock);
      l.changed.wait(guard, [&] { return l.jobs.empty() && !l.busy; });
      if (l.error) return std::unexpected(*l.error);
      made.swap(l.made);
    }
    for (auto& p : made) {
      if (auto ok = writeSoundPacket(p.get()); !ok) return ok;
    }
    return {};
  }

  void closeFile() {
    if (format != nullptr) {
      format->pb = nullptr;
      avformat_free_context(format);
      format = nullptr;
    }
    if (io != nullptr) {
      av_freep(&io->buffer);
      avio_context_free(&io);
    }
    if (fd >= 0) {
      ::close(fd);
      fd = -1;
    }
  }

  NativeStatus checkIo(int result) {
    if (result >= 0 && format->pb->error >= 0) {
      // A fragment's samples wait in memory until it ends, so the file grows a whole fragment at a
      // time: after every write that succeeded, it ends with a whole one.
      if (wholeEnd >= 0) markWhole();
      return {};
    }
    const int code = result < 0 ? result : format->pb->error;
    keepWholeFragments();
    return std::unexpected(failed(ErrorCode::recordingFailed, errorText(code)));
  }

  void markWhole() {
    const off_t at = ::lseek(fd, 0, SEEK_CUR);
    if (at >= 0) wholeEnd = at;
  }

  // A write that failed (a full disk takes what fits) may have left part of a fragment at the end
  // of the file: the file goes back to its last whole fragment, so that it plays to its end and
  // its length is what it holds. Nothing is written after a failure.
  void keepWholeFragments() {
    if (wholeEnd < 0 || fd < 0) return;
    struct stat facts {};
    if (::fstat(fd, &facts) != 0 || facts.st_size <= wholeEnd) return;
    if (::ftruncate(fd, static_cast<off_t>(wholeEnd)) != 0) {
      Log::encoder().error("the broken last fragment could not be cut off: {}", std::strerror(errno));
      return;
    }
    Log::encoder().info("cut {} bytes of a fragment that could not be written whole",
                        static_cast<std::int64_t>(facts.st_size) - wholeEnd);
  }

  // Each picture is written once the next one is known, so that its duration is exact: the
  // muxer takes the last picture of a fragment at the duration it is given. The first fragment
  // ends after the first picture and every later one once it holds half a second (a quarter in
  // the first two seconds) or ends with a picture that stood still, so a file cut short plays up
  // to its last fragment and never lacks more than that.
  NativeStatus writeVideoPacket(AVPacket* p) {
    if (settings.reorderFrames) {
      // Packets come in decoding order: each lasts one frame at the movie's rate.
      p->duration =
          std::max<std::int64_t>(1, av_rescale_q(1000000 / std::max(settings.fps, 1), kMicros, videoStream->time_base));
      const int result = put(p);
      if (auto ok = checkIo(result); !ok) return ok;
      return releaseHeldAudio();
    }
    if (hasPendingVideo) {
      pendingVideo->duration = std::max<std::int64_t>(1, p->pts - pendingVideo->pts);
      const bool still = micros(pendingVideo->duration) >= kStillMicros;
      const int result = put(pendingVideo.get());
      if (auto ok = checkIo(result); !ok) return ok;
      if (auto ok = releaseHeldAudio(); !ok) return ok;
      const std::int64_t length = micros(p->pts) < kEarlyMicros ? kEarlyFragmentMicros : kFragmentMicros;
      if (settings.fragmented && (!fragmentWritten || still || micros(p->pts - fragmentStart) >= length)) {
        if (auto ok = checkIo(av_write_frame(format, nullptr)); !ok) return ok;
        fragmentStart = p->pts;
        fragmentWritten = true;
      }
    }
    av_packet_unref(pendingVideo.get());
    av_packet_move_ref(pendingVideo.get(), p);
    hasPendingVideo = true;
    return {};
  }

  // A packet into the file. A regular movie's go through the muxer's interleaving, which lays
  // sound and pictures side by side in decoding order however long the video encoder holds
  // pictures back (its look-ahead: seconds, longer where pictures are sparse); a fragmented one
  // writes each as it comes, as it cuts its fragments itself. Blank afterwards either way.
  int put(AVPacket* p) {
    if (settings.fragmented) {
      const int written = av_write_frame(format, p);
      av_packet_unref(p);
      return written;
    }
    return av_interleaved_write_frame(format, p);
  }

  std::int64_t micros(std::int64_t videoTime) const { return av_rescale_q(videoTime, videoStream->time_base, kMicros); }

  NativeStatus releaseHeldAudio() {
    if (videoWritten) return {};
    videoWritten = true;
    for (auto& held : heldAudio) {
      if (auto ok = checkIo(put(held.get())); !ok) return ok;
    }
    heldAudio.clear();
    return {};
  }

  // Sends one frame (or null to drain) into an encoder.
  static NativeStatus send(AVCodecContext* codec, const AVFrame* frame) {
    const int result = avcodec_send_frame(codec, frame);
    if (result < 0 && result != AVERROR_EOF) {
      return std::unexpected(failed(ErrorCode::recordingFailed, "encoding failed: " + errorText(result)));
    }
    return {};
  }

  // Hands whatever packets the encoder has made to `take`.
  template <class Take>
  static NativeStatus receive(AVCodecContext* codec, AVStream* stream, AVPacket* packet, Take&& take) {
    while (true) {
      const int result = avcodec_receive_packet(codec, packet);
      if (result == AVERROR(EAGAIN) || result == AVERROR_EOF) return {};
      if (result < 0)
        return std::unexpected(failed(ErrorCode::recordingFailed, "encoding failed: " + errorText(result)));
      av_packet_rescale_ts(packet, codec->time_base, stream->time_base);
      packet->stream_index = stream->index;
      if (auto ok = take(packet); !ok) return ok;
    }
  }

  // One picture (or null to drain) into the video encoder. The sound encoded aside meanwhile goes
  // into the file before the packets that come out, where it would have gone if written at once.
  NativeStatus encodeVideo(const AVFrame* frame) {
    if (auto ok = send(video.get(), frame); !ok) return ok;
    if (auto ok = settleSound(); !ok) return ok;
    return receive(video.get(), videoStream, packet.get(), [&](AVPacket* p) { return writeVideoPacket(p); });
  }

  // A sound packet into the file, or kept in `out` for the caller to write.
  NativeStatus soundPacket(AVPacket* p, SoundOut out) {
    if (out == nullptr) return writeSoundPacket(p);
    out->emplace_back(av_packet_alloc());
    if (!out->back()) return std::unexpected(failed(ErrorCode::recordingFailed, "out of memory"));
    av_packet_move_ref(out->back().get(), p);
    return {};
  }

  NativeStatus writeSoundPacket(AVPacket* p) {
    if (!videoWritten) {
      // Sound waits for the first picture: the muxer takes its time zero from the first packet
      // it sees, and that must be the picture at 0.
      if (heldAudio.size() >= kHeldAudioPerTrack * audio.size()) {
        if (!heldAudioDropped) Log::encoder().error("sound waited too long for the first picture; its start is lost");
        heldAudioDropped = true;
        heldAudio.erase(heldAudio.begin());
      }
      heldAudio.emplace_back(av_packet_alloc());
      av_packet_move_ref(heldAudio.back().get(), p);
      return {};
    }
    return checkIo(put(p));
  }

  // One frame of a sound track (or null at the end) into its encoder, and what comes out into the file.
  NativeStatus encodeSound(AudioTrack& track, const AVFrame* frame, SoundOut out) {
    if (!track.checked) {
      if (auto ok = send(track.codec.get(), frame); !ok) return ok;
      return receive(track.codec.get(), track.stream, track.packet.get(),
                     [&](AVPacket* p) { return soundPacket(p, out); });
    }
    if (frame != nullptr) {
      if (auto pushed = track.checked->push(*frame); !pushed) {
        return std::unexpected(failed(ErrorCode::recordingFailed, "encoding failed: " + pushed.error().message));
      }
    }
    auto packets = frame != nullptr ? track.checked->ready() : track.checked->finish();
    if (!packets)
      return std::unexpected(failed(ErrorCode::recordingFailed, "encoding failed: " + packets.error().message));
    for (auto& p : *packets) {
      av_packet_rescale_ts(p.get(), track.checked->model().time_base, track.stream->time_base);
      p->stream_index = track.stream->index;
      if (auto ok = soundPacket(p.get(), out); !ok) return ok;
    }
    return {};
  }

  NativeStatus openVideo(const std::string& unsupported) {
    const bool prores = settings.codec == VideoCodec::prores422;
    const AVCodec* codec = avcodec_find_encoder_by_name(encoderNameFor(settings.codec));
    video.reset(avcodec_alloc_context3(codec));
    auto* v = video.get();
    v->width = settings.width;
    v->height = settings.height;
    v->time_base = kMicros;
    v->framerate = AVRational{std::max(settings.fps, 1), 1};
    v->pix_fmt = !prores ? AV_PIX_FMT_YUV420P : settings.proresAlpha ? AV_PIX_FMT_YUVA444P10LE : AV_PIX_FMT_YUV422P10LE;
    v->color_primaries = AVCOL_PRI_BT709;
    v->color_trc = AVCOL_TRC_BT709;
    v->colorspace = AVCOL_SPC_BT709;
    v->color_range = AVCOL_RANGE_MPEG;
    v->thread_count = 0;
    if (settings.threads > 0 && settings.codec == VideoCodec::h264) v->thread_count = settings.threads;
    if (!settings.reorderFrames) v->max_b_frames = 0;
    const double interval = settings.keyframeIntervalSeconds > 0 ? settings.keyframeIntervalSeconds : 2.0;
    v->gop_size = std::max(1, static_cast<int>(std::lround(std::max(settings.fps, 1) * interval)));
    if ((format->oformat->flags & AVFMT_GLOBALHEADER) != 0) v->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    AVDictionary* options = nullptr;
    if (prores) {
      av_dict_set(&options, "profile", settings.proresAlpha ? "4444" : "standard", 0);
      av_dict_set(&options, "vendor", "apl0", 0);
      if (settings.proresAlpha) av_dict_set(&options, "alpha_bits", "16", 0);
    } else {
      if (settings.bitrate && *settings.bitrate > 0) v->bit_rate = *settings.bitrate;
      if (settings.maxBitrate && *settings.maxBitrate > 0) v->rc_max_rate = *settings.maxBitrate;
      if (settings.bufferBits && *settings.bufferBits > 0) {
        v->rc_buffer_size = static_cast<int>(std::min<std::int64_t>(*settings.bufferBits, INT_MAX));
      }
      if (settings.quality) av_dict_set(&options, "crf", std::to_string(*settings.quality).c_str(), 0);
      av_dict_set(&options, "preset", settings.preset.c_str(), 0);
      if (!settings.tune.empty()) av_dict_set(&options, "tune", settings.tune.c_str(), 0);
      if (settings.codec == VideoCodec::hevc) {
        av_dict_set(&options, "profile", "main", 0);
        const std::string frames = settings.reorderFrames ? "" : "bframes=0:";
        av_dict_set(&options, "x265-params", (frames + "log-level=error:keyint=" + std::to_string(v->gop_size)).c_str(),
                    0);
      } else {
        av_dict_set(&options, "profile", "high", 0);
      }
    }
    const int opened = avcodec_open2(v, codec, &options);
    av_dict_free(&options);
    if (opened < 0) return std::unexpected(failed(ErrorCode::encoderInitializationFailed, unsupported));
    videoStream = avformat_new_stream(format, nullptr);
    if (videoStream == nullptr || avcodec_parameters_from_context(videoStream->codecpar, v) < 0) {
      return std::unexpected(
          failed(ErrorCode::encoderInitializationFailed, "The video track could not be added to the writer"));
    }
    videoStream->time_base = videoTimeBase(settings);
    videoStream->avg_frame_rate = v->framerate;
    if (settings.codec == VideoCodec::hevc) videoStream->codecpar->codec_tag = MKTAG('h', 'v', 'c', '1');
    return {};
  }

  NativeStatus openAudio() {
    const AVCodec* encoder =
        settings.pcmAudio ? avcodec_find_encoder(AV_CODEC_ID_PCM_S24LE) : avcodec_find_encoder(AV_CODEC_ID_AAC);
    const std::string unsupportedSound = settings.pcmAudio ? "PCM audio settings are not supported by the writer"
                                                           : "AAC audio settings are not supported by the writer";
    auto trackFailed = [] {
      return std::unexpected(
          failed(ErrorCode::audioInitializationFailed, "An audio track could not be added to the writer"));
    };
    for (int i = 0; i < settings.audioTracks; ++i) {
      AudioTrack track;
      if (encoder == nullptr) return std::unexpected(failed(ErrorCode::audioInitializationFailed, unsupportedSound));
      track.codec.reset(avcodec_alloc_context3(encoder));
      auto* a = track.codec.get();
      a->sample_rate = kAacRate;
      a->sample_fmt = settings.pcmAudio ? AV_SAMPLE_FMT_S32 : AV_SAMPLE_FMT_FLTP;
      if (!settings.pcmAudio) a->bit_rate = settings.audioBitrate > 0 ? settings.audioBitrate : kAacBitRate;
      av_channel_layout_default(&a->ch_layout, 2);
      a->time_base = AVRational{1, kAacRate};
      if ((format->oformat->flags & AVFMT_GLOBALHEADER) != 0) a->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
      const int opened = settings.pcmAudio ? avcodec_open2(a, encoder, nullptr) : openAacContext(*a, *encoder);
      if (opened < 0) {
        return std::unexpected(failed(ErrorCode::audioInitializationFailed, unsupportedSound));
      }
      if (!settings.pcmAudio && settings.checkDecodedPeaks) {
        track.checked =
            CheckedAacEncoder::open(kAacRate, a->ch_layout, a->bit_rate, (a->flags & AV_CODEC_FLAG_GLOBAL_HEADER) != 0,
                                    *settings.checkDecodedPeaks);
        if (!track.checked) return std::unexpected(failed(ErrorCode::audioInitializationFailed, unsupportedSound));
      }
      track.stream = avformat_new_stream(format, nullptr);
      if (track.stream == nullptr || avcodec_parameters_from_context(track.stream->codecpar, a) < 0) {
        return trackFailed();
      }
      track.stream->time_base = a->time_base;
      if (static_cast<std::size_t>(i) < settings.audioTrackNames.size()) {
        av_dict_set(&track.stream->metadata, "handler_name", settings.audioTrackNames[i].c_str(), 0);
      }
      AVChannelLayout input{};
      av_channel_layout_default(&input, std::max(settings.audioInputChannels, 1));
      SwrContext* swr = nullptr;
      const int made = swr_alloc_set_opts2(&swr, &a->ch_layout, a->sample_fmt, kAacRate, &input, AV_SAMPLE_FMT_FLT,
                                           settings.audioInputRate, 0, nullptr);
      av_channel_layout_uninit(&input);
      track.resampler.reset(swr);
      track.fifo.reset(av_audio_fifo_alloc(a->sample_fmt, 2, kAacRate));
      track.frame.reset(av_frame_alloc());
      if (made < 0 || swr_init(swr) < 0 || !track.fifo || !track.frame) return trackFailed();
      track.frame->format = a->sample_fmt;
      track.frame->sample_rate = kAacRate;
      av_channel_layout_copy(&track.frame->ch_layout, &a->ch_layout);
      track.frame->nb_samples = a->frame_size > 0 ? a->frame_size : 1024;
      if (av_frame_get_buffer(track.frame.get(), 0) < 0) return trackFailed();
      audio.push_back(std::move(track));
    }
    return {};
  }

  NativeStatus drainAudio(AudioTrack& track, bool flushing, SoundOut out) {
    const int frameSize = track.codec->frame_size > 0 ? track.codec->frame_size : 1024;
    while (av_audio_fifo_size(track.fifo.get()) >= frameSize ||
           (flushing && av_audio_fifo_size(track.fifo.get()) > 0)) {
      const int n = std::min(frameSize, av_audio_fifo_size(track.fifo.get()));
      track.frame->nb_samples = n;
      if (av_frame_make_writable(track.frame.get()) < 0) {
        return std::unexpected(failed(ErrorCode::recordingFailed, "out of memory"));
      }
      av_audio_fifo_read(track.fifo.get(), reinterpret_cast<void**>(track.frame->data), n);
      track.frame->pts = track.fifoStart;
      track.fifoStart += n;
      if (auto ok = encodeSound(track, track.frame.get(), out); !ok) return ok;
    }
    return {};
  }

  // Where each track's media starts to be shown, in the index's order: a sound track's after the
  // samples its encoder puts before the sound (the priming), which an edit skips.
  std::vector<std::int64_t> mediaStarts() const {
    std::vector<std::int64_t> starts(format->nb_streams, 0);
    for (const auto& track : audio) {
      const int priming = track.codec->initial_padding;
      if (priming <= 0) continue;
      starts[static_cast<std::size_t>(track.stream->index)] =
          av_rescale_q(priming, AVRational{1, track.codec->sample_rate}, track.stream->time_base);
    }
    return starts;
  }

  // Silence from where the track's samples end up to `position` (48 kHz samples from the start).
  NativeStatus fillSilence(AudioTrack& track, std::int64_t position, SoundOut out) {
    // Enough zero bytes for a chunk of either layout: two planes of floats, or interleaved pairs
    // of 32-bit samples (24-bit PCM).
    static const std::vector<float> zeros(2 * kSilenceChunk, 0.0f);
    while (track.nextInput < position) {
      const int n = static_cast<int>(std::min<std::int64_t>(position - track.nextInput, kSilenceChunk));
      void* planes[2] = {const_cast<float*>(zeros.data()), const_cast<float*>(zeros.data())};
      av_audio_fifo_write(track.fifo.get(), planes, n);
      track.nextInput += n;
      if (auto ok = drainAudio(track, false, out); !ok) return ok;
    }
    return {};
  }

  // A block of interleaved samples into a track's encoder, placed at `micros`.
  NativeStatus takeSound(AudioTrack& track, const float* samples, int frames, std::int64_t micros, SoundOut out) {
    // Convert the block to the encoder's layout first; its length at 48 kHz decides the placing.
    const int room = swr_get_out_samples(track.resampler.get(), frames);
    if (room <= 0) return {};
    SampleBlock block(track.codec->sample_fmt, room);
    const auto* in = reinterpret_cast<const std::uint8_t*>(samples);
    int converted = swr_convert(track.resampler.get(), block.data(), room, &in, frames);
    if (converted <= 0) return {};

    const std::int64_t position = av_rescale(micros, kAacRate, 1000000);
    // Every track starts with the movie: sound that begins later has silence before it.
    if (track.nextInput == INT64_MIN) track.nextInput = 0;
    int skip = 0;
    const std::int64_t drift = position - track.nextInput;
    if (drift > kAudioSlack) {
      // A gap, however long: silence up to where this block begins, so what follows keeps its time.
      if (auto ok = fillSilence(track, position, out); !ok) return ok;
    } else if (drift < -kAudioSlack) {
      skip = static_cast<int>(std::min<std::int64_t>(-drift, converted));
    }
    if (converted > skip) {
      av_audio_fifo_write(track.fifo.get(), block.planes(skip), converted - skip);
      track.nextInput += converted - skip;
    }
    return drainAudio(track, false, out);
  }
};

MovieWriter::MovieWriter(std::unique_ptr<State> state) : state_(std::move(state)) {}

MovieWriter::~MovieWriter() = default;

const std::filesystem::path& MovieWriter::path() const {
  return state_->settings.path;
}

PixelLayout MovieWriter::videoLayout() const {
  if (state_->settings.codec != VideoCodec::prores422) return PixelLayout::yuv420p;
  return state_->settings.proresAlpha ? PixelLayout::yuva444p10 : PixelLayout::yuv422p10;
}

namespace {

std::string unsupportedSentence(const MovieSettings& settings) {
  return std::string("The ") + codecName(settings.codec) + " encoder does not support " +
         std::to_string(settings.width) + "x" + std::to_string(settings.height) + " in a " +
         (settings.container == ContainerFormat::mov ? "mov" : "mp4") + " container";
}

// The libraries' own messages go to the "encoder" log, errors only; they would otherwise land on
// the program's standard error.
void routeLibraryLog() {
  static std::once_flag once;
  std::call_once(once, [] {
    av_log_set_callback([](void*, int level, const char* format, va_list args) {
      if (level > AV_LOG_ERROR) return;
      char line[1024];
      std::vsnprintf(line, sizeof line, format, args);
      std::string text(line);
      while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
      if (!text.empty()) Log::encoder().error("ffmpeg: {}", text);
    });
  });
}

}  // namespace

std::int64_t MovieWriter::videoTicks(const MovieSettings& settings, std::int64_t micros) {
  return av_rescale_q(micros, kMicros, videoTimeBase(settings));
}

NativeStatus MovieWriter::check(const MovieSettings& settings) {
  if (!settings.video) return {};
  const bool sized = settings.width >= 2 && settings.height >= 2 && settings.width % 2 == 0 &&
                     settings.height % 2 == 0 && settings.width <= 16384 && settings.height <= 16384;
  const bool contained = settings.codec != VideoCodec::prores422 || settings.container == ContainerFormat::mov;
  if (avcodec_find_encoder_by_name(encoderNameFor(settings.codec)) == nullptr || !sized || !contained) {
    return std::unexpected(failed(ErrorCode::encoderInitializationFailed, unsupportedSentence(settings)));
  }
  return {};
}

NativeResult<std::unique_ptr<MovieWriter>> MovieWriter::open(const MovieSettings& settings) {
  routeLibraryLog();
  auto state = std::make_unique<State>();
  state->settings = settings;
  auto& s = *state;
  const char* containerName = settings.m4a ? "ipod" : settings.container == ContainerFormat::mov ? "mov" : "mp4";
  const std::string unsupported = unsupportedSentence(settings);

  if (auto ok = check(settings); !ok) return std::unexpected(ok.error());

  // The writer: the file made here (never one that was there), or the working file it was given.
  // Read too: a fragmented movie's first index is mended once the muxer has written it.
  const int flags = settings.existingFile ? O_RDWR | O_TRUNC | O_CLOEXEC : O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC;
  s.fd = ::open(settings.path.c_str(), flags, 0644);
  if (s.fd < 0) {
    return std::unexpected(failed(ErrorCode::encoderInitializationFailed,
                                  "Could not create the asset writer: " + std::string(std::strerror(errno))));
  }
  s.created = !settings.existingFile;
  auto cleanup = [&](NativeError error) -> NativeResult<std::unique_ptr<MovieWriter>> {
    s.closeFile();
    std::error_code ec;
    if (s.created) std::filesystem::remove(settings.path, ec);
    return std::unexpected(std::move(error));
  };
  if (avformat_alloc_output_context2(&s.format, nullptr, containerName, nullptr) < 0 || s.format == nullptr) {
    return cleanup(failed(ErrorCode::encoderInitializationFailed, "Could not create the asset writer: no muxer"));
  }
  s.format->url = av_strdup(settings.path.c_str());
  auto* buffer = static_cast<std::uint8_t*>(av_malloc(kIoBufferSize));
  s.io = avio_alloc_context(buffer, kIoBufferSize, 1, &s.fd, nullptr, writeToFile, seekInFile);
  if (s.io == nullptr) {
    av_free(buffer);
    return cleanup(failed(ErrorCode::encoderInitializationFailed, "Could not create the asset writer: out of memory"));
  }
  s.format->pb = s.io;
  s.format->flags |= AVFMT_FLAG_CUSTOM_IO;
  // A recording reaches the disk packet by packet, so a crash loses little; a finished movie is
  // whole or thrown away, and goes out in full buffers.
  if (settings.fragmented) {
    s.format->flags |= AVFMT_FLAG_FLUSH_PACKETS;
  } else {
    s.format->flush_packets = 0;
  }

  // The video track.
  if (settings.video) {
    if (auto opened = s.openVideo(unsupported); !opened) return cleanup(opened.error());
  } else {
    s.videoWritten = true;  // nothing to wait for
  }
  if (auto opened = s.openAudio(); !opened) return cleanup(opened.error());

  AVDictionary* muxing = nullptr;
  if (settings.fragmented) {
    // The writer cuts the fragments itself (writeVideoPacket), where every duration is known. Sound
    // keeps its encoder's priming at its media's start (no track is moved to begin at 0), and the
    // first index gets the edits that skip it (below).
    av_dict_set(&muxing, "movflags", "+frag_custom+empty_moov+default_base_moof", 0);
    av_dict_set(&muxing, "use_editlist", "1", 0);
  } else {
    av_dict_set(&muxing, "movflags", "+faststart", 0);
  }
  if (settings.video && settings.frameGrid) keepFrameGrid(*s.format, &muxing);
  // Sound waits in the interleaving for the pictures of its time up to this long; only a movie of
  // very sparse pictures has its encoder hold them longer (a few megabytes of AAC at most).
  if (!settings.fragmented) s.format->max_interleave_delta = kInterleaveMicros;
  int header = avformat_write_header(s.format, &muxing);
  av_dict_free(&muxing);
  // Room for the whole index after the first, empty one, so the finish writes it there instead of
  // copying the movie.
  if (header >= 0 && settings.fragmented) header = writeIndexRoom(*s.format->pb);
  if (header < 0 || s.format->pb->error < 0) {
    return cleanup(failed(ErrorCode::encoderInitializationFailed,
                          "The writer could not start: " + errorText(header < 0 ? header : s.format->pb->error)));
  }
  if (settings.fragmented) {
    if (auto edited = skipPrimingInFirstIndex(s.fd, s.mediaStarts()); !edited) return cleanup(edited.error());
    s.markWhole();
  }
  if (settings.soundAside && settings.video && !s.audio.empty()) s.startLane();
  return std::unique_ptr<MovieWriter>(new MovieWriter(std::move(state)));
}

NativeStatus MovieWriter::writeVideo(AVFrame* frame, std::int64_t micros, bool keyframe) {
  auto& s = *state_;
  if (s.ended) return std::unexpected(failed(ErrorCode::recordingFailed, "the movie is already finished"));
  if (!s.video) return std::unexpected(failed(ErrorCode::recordingFailed, "the movie has no video track"));
  if (micros <= s.lastVideoMicros) return {};
  if (s.settings.frameGrid && s.lastVideoMicros != INT64_MIN &&
      videoTicks(s.settings, micros) <= videoTicks(s.settings, s.lastVideoMicros)) {
    return {};
  }
  FramePtr input;
  if (frame->format == AV_PIX_FMT_BGRA || frame->format == AV_PIX_FMT_BGR0) {
    if (!s.converter)
      s.converter = std::make_unique<FrameConverter>(videoLayout(), s.settings.width, s.settings.height);
    input = s.converter->convert({frame->data[0], frame->linesize[0], frame->width, frame->height});
    if (!input) return std::unexpected(failed(ErrorCode::recordingFailed, "the picture could not be converted"));
  } else {
    if (frame->format != s.video->pix_fmt || frame->width != s.settings.width || frame->height != s.settings.height) {
      return std::unexpected(failed(ErrorCode::recordingFailed, "the picture does not match the movie's size"));
    }
    input.reset(av_frame_alloc());
    if (!input || av_frame_ref(input.get(), frame) < 0) {
      return std::unexpected(failed(ErrorCode::recordingFailed, "out of memory"));
    }
  }
  input->pts = micros;
  const double interval = s.settings.keyframeIntervalSeconds > 0 ? s.settings.keyframeIntervalSeconds : 2.0;
  // Key frames by time as well as by count, so a screen that changes rarely still gets one at
  // least every interval.
  if (keyframe || s.lastKeyMicros == INT64_MIN ||
      (s.settings.timedKeyframes && micros - s.lastKeyMicros >= static_cast<std::int64_t>(interval * 1e6))) {
    input->pict_type = AV_PICTURE_TYPE_I;
    s.lastKeyMicros = micros;
  } else {
    input->pict_type = AV_PICTURE_TYPE_NONE;
  }
  s.lastVideoMicros = micros;
  auto result = s.encodeVideo(input.get());
  if (s.converter) s.converter->pool().release(std::move(input));
  return result;
}

NativeStatus MovieWriter::writeAudio(int trackIndex, const float* samples, int frames, std::int64_t micros) {
  auto& s = *state_;
  if (s.ended) return std::unexpected(failed(ErrorCode::recordingFailed, "the movie is already finished"));
  if (trackIndex < 0 || trackIndex >= static_cast<int>(s.audio.size()) || frames <= 0) return {};
  if (s.lane) return s.putSound(trackIndex, samples, frames, micros);
  return s.takeSound(s.audio[static_cast<std::size_t>(trackIndex)], samples, frames, micros, nullptr);
}

NativeStatus MovieWriter::padAudio(int trackIndex, std::int64_t micros) {
  auto& s = *state_;
  if (s.ended) return std::unexpected(failed(ErrorCode::recordingFailed, "the movie is already finished"));
  if (trackIndex < 0 || trackIndex >= static_cast<int>(s.audio.size())) return {};
  if (auto ok = s.settleSound(); !ok) return ok;
  auto& track = s.audio[static_cast<std::size_t>(trackIndex)];
  if (track.nextInput == INT64_MIN) track.nextInput = 0;
  const std::int64_t position = av_rescale(micros, kAacRate, 1000000);
  if (position - track.nextInput <= kAudioSlack) return {};
  return s.fillSilence(track, position, nullptr);
}

NativeStatus MovieWriter::finish(std::int64_t endMicros) {
  auto& s = *state_;
  if (s.ended) return std::unexpected(failed(ErrorCode::recordingFailed, "the movie is already finished"));
  s.ended = true;
  // The rest of the sound is encoded here, after what the lane made.
  auto settled = s.settleSound();
  s.stopLane();
  if (!settled) return settled;
  for (auto& track : s.audio) {
    if (track.nextInput != INT64_MIN) {
      if (auto ok = s.drainAudio(track, true, nullptr); !ok) return ok;
    }
    if (auto ok = s.encodeSound(track, nullptr, nullptr); !ok) return ok;
  }
  if (s.video) {
    if (auto ok = s.encodeVideo(nullptr); !ok) return ok;
  }
  const std::int64_t endMicrosKept = std::max(endMicros, s.lastVideoMicros);
  if (s.hasPendingVideo) {
    const std::int64_t end = av_rescale_q(endMicrosKept, kMicros, s.videoStream->time_base);
    s.pendingVideo->duration = std::max<std::int64_t>(1, end - s.pendingVideo->pts);
    const int written = s.put(s.pendingVideo.get());
    s.hasPendingVideo = false;
    if (auto ok = s.checkIo(written); !ok) return ok;
  }
  if (auto ok = s.releaseHeldAudio(); !ok) return ok;
  stopMark("last pictures encoded");
  if (auto ok = s.checkIo(av_write_trailer(s.format)); !ok) return ok;
  avio_flush(s.format->pb);
  if (auto ok = s.checkIo(0); !ok) return ok;
  stopMark("trailer written");
  if (::fsync(s.fd) != 0 && errno != EINVAL) {
    return std::unexpected(failed(ErrorCode::recordingFailed, std::strerror(errno)));
  }
  s.closeFile();
  stopMark("movie flushed");
  if (s.settings.fragmented) {
    if (auto regular = makeRegularMovie(s.settings.path, endMicrosKept); !regular) {
      Log::encoder().error("the movie could not be rewritten with its index up front; keeping the fragmented file: {}",
                           regular.error().message);
    }
    stopMark("index written");
  }
  return {};
}

NativeStatus MovieWriter::keepWritten() {
  auto& s = *state_;
  s.ended = true;
  s.stopLane();
  s.closeFile();
  if (!s.settings.fragmented || !s.fragmentWritten) return {};
  // Its sound ends apart from its pictures in the last whole fragment (it is handed on after them).
  auto inPlace = indexInPlace(s.settings.path, true);
  if (inPlace) return {};
  Log::encoder().info("the movie is copied to put its index up front: {}", inPlace.error().message);
  return copyAsRegularMovie(s.settings.path, s.settings.path, RegularMovieCopy{.keepReadablePart = true});
}

void MovieWriter::cancel() {
  auto& s = *state_;
  s.ended = true;
  s.stopLane();
  s.closeFile();
  if (s.created) {
    std::error_code ec;
    std::filesystem::remove(s.settings.path, ec);
    s.created = false;
  }
}

NativeStatus makeRegularMovie(const std::filesystem::path& path, std::optional<std::int64_t> videoEndMicros) {
  auto inPlace = indexInPlace(path);
  if (inPlace) return {};
  Log::encoder().info("the movie is copied to put its index up front: {}", inPlace.error().message);
  return rewriteAsRegularMovie(path, videoEndMicros);
}

NativeStatus rewriteAsRegularMovie(const std::filesystem::path& path, std::optional<std::int64_t> videoEndMicros) {
  return copyAsRegularMovie(path, path, RegularMovieCopy{.videoEndMicros = videoEndMicros});
}

}  // namespace kovane::native::ffmpeg
