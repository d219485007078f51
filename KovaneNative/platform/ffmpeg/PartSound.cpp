/*
 * Decodes chosen stretches of a sound stream to 48 kHz stereo floats and encodes them as one
 * continuous AAC track. open adds the track and must run before the output's header is written;
 * produce is then called with rising `until` times, and finish comes last. Samples pass from the
 * reader into waiting_, leave it in whole encoder frames, and go as packets to the muxer.
 * produced_ counts samples read and encoded_ counts samples handed on, so their difference is what
 * waiting_ holds between calls.
 */
#include "platform/ffmpeg/PartSound.h"

extern "C" {
#include <libavutil/channel_layout.h>
}

#include <algorithm>
#include <cmath>

#include "platform/ffmpeg/AacEncoder.h"
#include "platform/ffmpeg/SoundDecoding.h"

namespace kovane::native::ffmpeg {
namespace {

constexpr int kRate = 48000;
constexpr int kChannels = 2;
constexpr std::int64_t kDefaultBitRate = 160000;
// Read a little at a time, so the sound keeps up with the pictures it is written beside.
constexpr std::int64_t kReadFrames = 4096;

NativeError soundFailed(const std::string& what) {
  return NativeError(ErrorCode::exportFailed, "The export failed: the sound " + what);
}

// Times are rounded from their absolute value, not summed from rounded lengths, so rounding errors
// do not build up from part to part.
std::int64_t samplesAt(double seconds) {
  return std::llround(seconds * kRate);
}

}  // namespace

PartSound::PartSound(AVFormatContext& output, AVStream& stream, CodecContextPtr encoder,
                     std::unique_ptr<SoundStreamReader> reader)
    : output_(output),
      stream_(stream),
      encoder_(std::move(encoder)),
      reader_(std::move(reader)),
      frame_(av_frame_alloc()),
      packet_(av_packet_alloc()) {}

PartSound::~PartSound() = default;

NativeResult<std::unique_ptr<PartSound>> PartSound::open(const std::filesystem::path& input, int ordinal,
                                                         const AVStream& source, AVFormatContext& output) {
  auto reader = SoundStreamReader::open(input, ordinal, kRate, kChannels);
  if (!reader) return std::unexpected(soundFailed("could not be read: " + reader.error().message));
  AVChannelLayout stereo{};
  av_channel_layout_default(&stereo, kChannels);
  const std::int64_t bitRate = source.codecpar->bit_rate > 0 ? source.codecpar->bit_rate : kDefaultBitRate;
  auto encoder = openAacEncoder(kRate, stereo, bitRate, (output.oformat->flags & AVFMT_GLOBALHEADER) != 0);
  av_channel_layout_uninit(&stereo);
  if (!encoder) return std::unexpected(soundFailed("could not be encoded"));
  AVStream* stream = avformat_new_stream(&output, nullptr);
  if (stream == nullptr || avcodec_parameters_from_context(stream->codecpar, encoder.get()) < 0) {
    return std::unexpected(soundFailed("track could not be added"));
  }
  // This is a wish: the muxer may choose another time base when it writes the header, which is why
  // encode reads stream_.time_base anew for each packet.
  stream->time_base = encoder->time_base;
  av_dict_copy(&stream->metadata, source.metadata, 0);
  std::unique_ptr<PartSound> sound(new PartSound(output, *stream, std::move(encoder), std::move(*reader)));
  if (!sound->frame_ || !sound->packet_) return std::unexpected(soundFailed("could not be encoded: out of memory"));
  return sound;
}

NativeStatus PartSound::produce(double partStart, double partAt, double until) {
  const std::int64_t target = samplesAt(until);
  const std::int64_t first = samplesAt(partAt);
  // An encoder that takes frames of any length reports a frame_size of 0.
  const std::int64_t frameSize = encoder_->frame_size > 0 ? encoder_->frame_size : 1024;
  while (produced_ < target) {
    const std::int64_t count = std::min(target - produced_, kReadFrames);
    const std::size_t had = waiting_.size();
    waiting_.resize(had + static_cast<std::size_t>(count) * kChannels);
    // The place in the recording follows from how far the output has got into this part. With
    // partStart 10 and partAt 4, first is 192000; once produced_ is 196096, reading goes on at
    // 480000 + 4096 = 484096.
    const std::int64_t from = samplesAt(partStart) + (produced_ - first);
    if (auto read = reader_->read(from, static_cast<std::size_t>(count), waiting_.data() + had); !read) {
      return std::unexpected(soundFailed("could not be read: " + read.error().message));
    }
    produced_ += count;
    std::size_t used = 0;
    while (waiting_.size() - used >= static_cast<std::size_t>(frameSize) * kChannels) {
      if (auto sent = encodeWaiting(used / kChannels, static_cast<int>(frameSize)); !sent) return sent;
      used += static_cast<std::size_t>(frameSize) * kChannels;
    }
    // The tail shorter than a frame stays for the next call, even across a join, so parts meet
    // inside an encoder frame without a gap or silence between them.
    waiting_.erase(waiting_.begin(), waiting_.begin() + static_cast<std::ptrdiff_t>(used));
  }
  return {};
}

NativeStatus PartSound::finish() {
  // Only the last frame may be shorter than the encoder's frame size, so the remainder is sent
  // here and not at the end of a part.
  if (!waiting_.empty()) {
    if (auto sent = encodeWaiting(0, static_cast<int>(waiting_.size() / kChannels)); !sent) return sent;
    waiting_.clear();
  }
  // A null frame tells the encoder to drain, which releases the packets it still holds back.
  return encode(nullptr);
}

NativeStatus PartSound::encodeWaiting(std::size_t at, int count) {
  frame_->nb_samples = count;
  frame_->format = encoder_->sample_fmt;
  frame_->sample_rate = kRate;
  av_channel_layout_copy(&frame_->ch_layout, &encoder_->ch_layout);
  if (av_frame_get_buffer(frame_.get(), 0) < 0) return std::unexpected(soundFailed("could not be encoded"));
  for (int i = 0; i < count; ++i) {
    for (int c = 0; c < kChannels; ++c) {
      // waiting_ is interleaved (left, right, left, right), while the encoder's frame has one
      // plane of floats for each channel.
      reinterpret_cast<float*>(frame_->data[c])[i] = waiting_[(at + static_cast<std::size_t>(i)) * kChannels + c];
    }
  }
  // With a time base of one sample, the running count of samples is the timestamp.
  frame_->pts = encoded_;
  encoded_ += count;
  const auto sent = encode(frame_.get());
  // The frame must be empty before av_frame_get_buffer is called on it again, so it is released
  // whether or not encoding worked.
  av_frame_unref(frame_.get());
  return sent;
}

NativeStatus PartSound::encode(const AVFrame* frame) {
  if (const int sent = avcodec_send_frame(encoder_.get(), frame); sent < 0 && sent != AVERROR_EOF) {
    return std::unexpected(soundFailed("could not be encoded: " + errorText(sent)));
  }
  for (;;) {
    const int got = avcodec_receive_packet(encoder_.get(), packet_.get());
    // EAGAIN means the encoder wants more input before it gives another packet; EOF means it is
    // fully drained. Both end the loop normally.
    if (got == AVERROR(EAGAIN) || got == AVERROR_EOF) return {};
    if (got < 0) return std::unexpected(soundFailed("could not be encoded: " + errorText(got)));
    av_packet_rescale_ts(packet_.get(), encoder_->time_base, stream_.time_base);
    packet_->stream_index = stream_.index;
    // This call takes over the packet's data and leaves the packet blank, so it can be filled
    // again without an unref.
    if (const int w = av_interleaved_write_frame(&output_, packet_.get()); w < 0) {
      return std::unexpected(soundFailed("could not be written: " + errorText(w)));
    }
  }
}

}  // namespace kovane::native::ffmpeg
