#include "platform/ffmpeg/CheckedAacEncoder.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

#include "bridge/Log.h"
#include "platform/ffmpeg/AacEncoder.h"

namespace kovane::native::ffmpeg {
namespace {

// A run that starts again is given this many frames before the first packet it keeps: its first
// packets are poor (the encoder has nothing to go on yet) and are dropped.
constexpr std::int64_t kCheckedLeadIn = 4;
// Packets are settled this many packets (170 ms at 48 kHz) behind the newest: a packet that goes
// over sends the encoder back two packets, and the packet where it starts again can go over in its
// turn. Little more, so that a recording's fragments keep up with its pictures.
constexpr std::int64_t kHoldBack = 8;
// A stretch turned down goes there and back over this many samples (about 10 ms at 48 kHz)...
constexpr std::int64_t kRamp = 512;
// ...and never faster than this, where the frames it may change end.
constexpr std::int64_t kShortestRamp = 64;
// Encoded again at most this often for one packet; then it is kept as it is.
constexpr int kMostTries = 6;
// A little under the mark, so that a stretch turned down does not land on it.
constexpr float kBelowMark = 0.98f;

std::unexpected<NativeError> codecFailed(const char* what, int code) {
  return std::unexpected(NativeError{ErrorCode::internal, std::string(what) + ": " + errorText(code)});
}

CodecContextPtr openAacDecoder(const AVCodecContext& encoder) {
  const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_AAC);
  if (codec == nullptr) return nullptr;
  CodecContextPtr decoder(avcodec_alloc_context3(codec));
  if (!decoder) return nullptr;
  decoder->sample_rate = encoder.sample_rate;
  if (av_channel_layout_copy(&decoder->ch_layout, &encoder.ch_layout) < 0) return nullptr;
  if (encoder.extradata_size > 0) {
    decoder->extradata = static_cast<std::uint8_t*>(
        av_mallocz(static_cast<std::size_t>(encoder.extradata_size) + AV_INPUT_BUFFER_PADDING_SIZE));
    if (decoder->extradata == nullptr) return nullptr;
    std::memcpy(decoder->extradata, encoder.extradata, static_cast<std::size_t>(encoder.extradata_size));
    decoder->extradata_size = encoder.extradata_size;
  }
  if (avcodec_open2(decoder.get(), codec, nullptr) < 0) return nullptr;
  return decoder;
}

// Decodes one packet; the largest magnitude of what comes out, over every channel.
NativeResult<float> peakOfPacket(AVCodecContext& decoder, AVFrame& decoded, const AVPacket& packet) {
  if (const int sent = avcodec_send_packet(&decoder, &packet); sent < 0) return codecFailed("decoding failed", sent);
  float peak = 0;
  for (;;) {
    const int code = avcodec_receive_frame(&decoder, &decoded);
    if (code == AVERROR(EAGAIN) || code == AVERROR_EOF) break;
    if (code < 0) return codecFailed("decoding failed", code);
    for (int c = 0; c < decoded.ch_layout.nb_channels; ++c) {
      const auto* samples = reinterpret_cast<const float*>(decoded.extended_data[c]);
      for (int i = 0; i < decoded.nb_samples; ++i) peak = std::max(peak, std::fabs(samples[i]));
    }
    av_frame_unref(&decoded);
  }
  return peak;
}

}  // namespace

const float CheckedAacEncoder::kMark = 0.977f;

std::unique_ptr<CheckedAacEncoder> CheckedAacEncoder::open(int sampleRate, const AVChannelLayout& layout,
                                                           std::int64_t bitRate, bool globalHeader, float limitedTo) {
  return open(sampleRate, layout, bitRate, globalHeader, limitedTo, Span{});
}

std::unique_ptr<CheckedAacEncoder> CheckedAacEncoder::open(int sampleRate, const AVChannelLayout& layout,
                                                           std::int64_t bitRate, bool globalHeader, float limitedTo,
                                                           Span span) {
  CodecContextPtr model = openAacEncoder(sampleRate, layout, bitRate, globalHeader);
  if (!model || !openAacDecoder(*model)) return nullptr;
  return std::unique_ptr<CheckedAacEncoder>(
      new CheckedAacEncoder(std::move(model), sampleRate, layout, bitRate, globalHeader, limitedTo, span));
}

CheckedAacEncoder::CheckedAacEncoder(CodecContextPtr model, int sampleRate, const AVChannelLayout& layout,
                                     std::int64_t bitRate, bool globalHeader, float limitedTo, Span span)
    : model_(std::move(model)),
      sampleRate_(sampleRate),
      bitRate_(bitRate),
      globalHeader_(globalHeader),
      // A little over, for what the writer's conversions may round.
      limitedTo_(limitedTo * 1.0001f),
      span_(span),
      frameSize_(model_->frame_size > 0 ? model_->frame_size : 1024),
      framesFrom_(span.firstFrame),
      pushedTo_(span.firstFrame),
      heldFrom_(span.from - 1),
      decoded_(av_frame_alloc()),
      packet_(av_packet_alloc()) {
  av_channel_layout_copy(&layout_, &layout);
  if (span.before != nullptr) lastSettled_.reset(av_packet_clone(span.before));
}

CheckedAacEncoder::~CheckedAacEncoder() {
  av_channel_layout_uninit(&layout_);
}

bool CheckedAacEncoder::cameLimited(std::int64_t index) const {
  // The decoded end past the last frame is that frame's tail.
  index = std::min(index, pushedTo_ - 1);
  if (index < framesFrom_ || limited_[static_cast<std::size_t>(index - framesFrom_)]) return true;
  // Decoded from the two packets that span it, and so from the frames beside it: a loud one next
  // to a frame that came limited decodes with what the limiter gave, and is held as that is.
  for (const std::int64_t beside : {index - 1, index + 1}) {
    if (beside < framesFrom_ || beside >= pushedTo_) continue;
    if (limited_[static_cast<std::size_t>(beside - framesFrom_)]) return true;
  }
  return false;
}

AVFrame* CheckedAacEncoder::frameAt(std::int64_t index) const {
  return frames_[static_cast<std::size_t>(index - framesFrom_)].get();
}

NativeStatus CheckedAacEncoder::push(const AVFrame& frame) {
  FramePtr copy(av_frame_alloc());
  if (!copy) return std::unexpected(NativeError{ErrorCode::internal, "out of memory"});
  copy->format = frame.format;
  copy->sample_rate = frame.sample_rate;
  copy->nb_samples = frame.nb_samples;
  if (av_channel_layout_copy(&copy->ch_layout, &frame.ch_layout) < 0 || av_frame_get_buffer(copy.get(), 0) < 0 ||
      av_frame_copy(copy.get(), &frame) < 0) {
    return std::unexpected(NativeError{ErrorCode::internal, "out of memory"});
  }
  frames_.push_back(std::move(copy));
  float peak = 0;
  for (int c = 0; c < frame.ch_layout.nb_channels; ++c) {
    const auto* samples = reinterpret_cast<const float*>(frame.extended_data[c]);
    for (int i = 0; i < frame.nb_samples; ++i) peak = std::max(peak, std::fabs(samples[i]));
  }
  limited_.push_back(peak <= limitedTo_);
  ++pushedTo_;
  if (!encoder_) {
    if (auto started = restart(span_.from - 1); !started) return started;
  }
  return advance();
}

NativeResult<std::vector<PacketPtr>> CheckedAacEncoder::ready() {
  std::vector<PacketPtr> out;
  out.swap(settled_);
  return out;
}

NativeResult<std::vector<PacketPtr>> CheckedAacEncoder::finish() {
  finishing_ = true;
  if (!encoder_ && pushedTo_ > span_.firstFrame) {
    if (auto started = restart(span_.from - 1); !started) return std::unexpected(started.error());
  }
  if (encoder_) {
    if (auto done = advance(); !done) return std::unexpected(done.error());
  }
  settle(std::numeric_limits<std::int64_t>::max());
  return ready();
}

// Runs the encoder on what it has not been given yet, starting again wherever a packet goes over.
NativeStatus CheckedAacEncoder::advance() {
  for (;;) {
    auto again = feed();
    if (!again) return std::unexpected(again.error());
    if (!*again) return {};
    ++reencoded_;
    if (auto started = restart(**again); !started) return started;
  }
}

// A new run whose packets replace those from packet `from` on. It reads the frames turned down so
// far, from a few frames back; the decoder starts from the packet before, which decodes the first
// half of the run's first frame with it.
NativeStatus CheckedAacEncoder::restart(std::int64_t from) {
  while (!held_.empty() && heldFrom_ + static_cast<std::int64_t>(held_.size()) > from) held_.pop_back();
  encoder_ = openAacEncoder(sampleRate_, layout_, bitRate_, globalHeader_);
  decoder_ = openAacDecoder(*model_);
  if (!encoder_ || !decoder_)
    return std::unexpected(NativeError{ErrorCode::internal, "No AAC encoder could be opened"});
  runFrom_ = from;
  // Where the frames for a longer lead-in are not there, a shorter one does as well.
  const std::int64_t earliest = std::max(span_.firstFrame, framesFrom_);
  fed_ = from + 1 - kCheckedLeadIn - longerLeadIn_;
  if (fed_ < earliest) fed_ = std::max(earliest, std::min(earliest + longerLeadIn_, from - 1));
  longerLeadIn_ = 0;
  flushed_ = false;
  const AVPacket* before = !held_.empty() ? held_.back().get() : lastSettled_.get();
  checkFrom_ = from + 1;
  if (before != nullptr && heldFrom_ + static_cast<std::int64_t>(held_.size()) == from) {
    if (auto peak = decodedPeak(*before); !peak) return std::unexpected(peak.error());
    checkFrom_ = from;
  }
  return {};
}

// Gives the run the frames it lacks (and the end, once finishing); the packet to start again
// from when one went over.
NativeResult<std::optional<std::int64_t>> CheckedAacEncoder::feed() {
  while (fed_ < pushedTo_) {
    AVFrame* frame = frameAt(fed_);
    frame->pts = fed_ * frameSize_;
    ++fed_;
    if (const int sent = avcodec_send_frame(encoder_.get(), frame); sent < 0)
      return codecFailed("encoding failed", sent);
    auto again = collect();
    if (!again || *again) return again;
  }
  if (finishing_ && !flushed_) {
    flushed_ = true;
    if (const int sent = avcodec_send_frame(encoder_.get(), nullptr); sent < 0) {
      return codecFailed("encoding failed", sent);
    }
    return collect();
  }
  return std::optional<std::int64_t>{};
}

NativeResult<std::optional<std::int64_t>> CheckedAacEncoder::collect() {
  for (;;) {
    const int code = avcodec_receive_packet(encoder_.get(), packet_.get());
    if (code == AVERROR(EAGAIN) || code == AVERROR_EOF) return std::optional<std::int64_t>{};
    if (code < 0) return codecFailed("encoding failed", code);
    // Packet i carries the second half of frame i and the first of frame i + 1.
    const std::int64_t index = (packet_->pts + encoder_->initial_padding) / frameSize_ - 1;
    if (index < runFrom_ || index >= span_.to - 1) {
      av_packet_unref(packet_.get());
      continue;
    }
    auto peak = decodedPeak(*packet_);
    if (!peak) return std::unexpected(peak.error());
    held_.emplace_back(av_packet_alloc());
    av_packet_move_ref(held_.back().get(), packet_.get());
    if (index >= checkFrom_ && *peak > kMark && cameLimited(index)) {
      if (auto from = turnDown(index, *peak)) return from;
    }
    settle(index - kHoldBack);
  }
}

// Frame `region` decoded with a sample of `peak`: that frame turned down (rising back over its
// neighbours), and the packet to encode again from; none when it has been tried often enough.
std::optional<std::int64_t> CheckedAacEncoder::turnDown(std::int64_t region, float peak) {
  int& tried = tries_[region];
  if (++tried > kMostTries) {
    Log::encoder().warning("a sound packet still decodes above full scale after {} tries; kept as it is", kMostTries);
    return std::nullopt;
  }
  // Frames whose packets are all still open, and this encoder's to change.
  const std::int64_t first = std::max(span_.from, heldFrom_ + 1);
  const std::int64_t last = std::min(span_.to - 1, pushedTo_);  // one past
  // The decoded end beyond the last frame is that frame's tail. A frame shared with a packet
  // already given cannot change: the packet that carries it carries the next frame too, which can.
  std::int64_t frame = std::min(region, last - 1);
  if (frame < first && frame + 1 == first) frame = first;
  const std::int64_t begin = std::max(frame, first) * frameSize_;
  const std::int64_t end = std::min(frame + 1, last) * frameSize_;
  if (begin >= end) {
    // Nothing of it can change: a run led in from further back codes it otherwise.
    longerLeadIn_ = tried;
    return std::max(heldFrom_, span_.from - 1);
  }
  const std::int64_t lowest = first * frameSize_;
  const std::int64_t highest = last * frameSize_;
  const std::int64_t rampIn = std::max(lowest, begin - kRamp);
  // The sound's first sample follows silence: the turn needs no ramp there, and a ramp would leave
  // the first samples, where a sound that starts loud rings most, as loud as they were.
  const std::int64_t flatFrom = rampIn == 0 ? begin : std::min(end, std::max(begin, rampIn + kShortestRamp));
  const std::int64_t rampOut = std::min(highest, end + kRamp);
  const double gain = kMark / peak * kBelowMark;
  for (std::int64_t index = rampIn / frameSize_; index * frameSize_ < rampOut; ++index) {
    AVFrame* f = frameAt(index);
    if (av_frame_make_writable(f) < 0) continue;
    for (int i = 0; i < f->nb_samples; ++i) {
      const std::int64_t at = index * frameSize_ + i;
      double w = 0;
      if (at >= rampIn && at < flatFrom) {
        w = 0.5 - 0.5 * std::cos(std::numbers::pi * static_cast<double>(at - rampIn) /
                                 static_cast<double>(flatFrom - rampIn));
      } else if (at >= flatFrom && at < end) {
        w = 1;
      } else if (at >= end && at < rampOut) {
        w = 0.5 + 0.5 * std::cos(std::numbers::pi * static_cast<double>(at - end) / static_cast<double>(rampOut - end));
      }
      if (w == 0) continue;
      const auto scale = static_cast<float>(1 - (1 - gain) * w);
      for (int c = 0; c < f->ch_layout.nb_channels; ++c) reinterpret_cast<float*>(f->extended_data[c])[i] *= scale;
    }
  }
  // The packet before the first frame changed carries that frame's first half.
  return rampIn / frameSize_ - 1;
}

NativeResult<float> CheckedAacEncoder::decodedPeak(const AVPacket& packet) {
  return peakOfPacket(*decoder_, *decoded_, packet);
}

NativeResult<bool> CheckedAacEncoder::joinsBelowMark(const AVCodecContext& model, const AVPacket& before,
                                                     const AVPacket& first) {
  CodecContextPtr decoder = openAacDecoder(model);
  FramePtr decoded(av_frame_alloc());
  if (!decoder || !decoded) return std::unexpected(NativeError{ErrorCode::internal, "No AAC decoder could be opened"});
  if (auto primed = peakOfPacket(*decoder, *decoded, before); !primed) return std::unexpected(primed.error());
  auto peak = peakOfPacket(*decoder, *decoded, first);
  if (!peak) return std::unexpected(peak.error());
  return *peak <= kMark;
}

// Hands on the packets before `upTo`; what only they could need is let go.
void CheckedAacEncoder::settle(std::int64_t upTo) {
  while (!held_.empty() && heldFrom_ < upTo) {
    lastSettled_.reset(av_packet_clone(held_.front().get()));
    settled_.push_back(std::move(held_.front()));
    held_.pop_front();
    ++heldFrom_;
  }
  if (held_.empty() && upTo == std::numeric_limits<std::int64_t>::max()) return;
  tries_.erase(tries_.begin(), tries_.lower_bound(heldFrom_));
  // A run starts at the earliest from the first open packet, led in from further back.
  const std::int64_t needed = heldFrom_ + 1 - kCheckedLeadIn - kMostTries;
  while (framesFrom_ < needed && framesFrom_ < fed_ && !frames_.empty()) {
    frames_.pop_front();
    limited_.pop_front();
    ++framesFrom_;
  }
}

}  // namespace kovane::native::ffmpeg
