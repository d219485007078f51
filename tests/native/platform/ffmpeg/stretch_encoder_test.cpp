// A mix encoded in stretches on several threads comes out as one encoder would have made it: the
// same packets at the same times, and sound that differs from one encoder's only by coding noise,
// also across the joins; and the loudest mixes decode at or below -0.1 dBFS, at the joins too.
#include "platform/ffmpeg/StretchEncoder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "native/loud_sounds.h"
#include "native/platform/ffmpeg/aac_frames.h"
#include "render/PeakLimiter.h"

namespace kovane::native::ffmpeg {
namespace {

constexpr int kRate = 48000;

// 3 s of a tone sweeping from 200 Hz to 2 kHz: a join that loses, repeats or misplaces a packet,
// or whose encoders disagree about the frame it starts in, breaks the sweep audibly.
std::vector<FramePtr> sound(int frameSize) {
  std::vector<FramePtr> frames;
  const int total = 3 * kRate;
  for (int start = 0; start < total; start += frameSize) {
    FramePtr frame(av_frame_alloc());
    frame->format = AV_SAMPLE_FMT_FLTP;
    frame->sample_rate = kRate;
    av_channel_layout_default(&frame->ch_layout, 2);
    frame->nb_samples = std::min(frameSize, total - start);
    EXPECT_GE(av_frame_get_buffer(frame.get(), 0), 0);
    for (int c = 0; c < 2; ++c) {
      auto* samples = reinterpret_cast<float*>(frame->extended_data[c]);
      for (int i = 0; i < frame->nb_samples; ++i) {
        const double t = double(start + i) / kRate;
        samples[i] = 0.5f * static_cast<float>(std::sin(2 * M_PI * (200 * t + 300 * t * t)));
      }
    }
    frames.push_back(std::move(frame));
  }
  return frames;
}

// Every packet of the frames encoded in stretches of `stretchFrames`.
std::vector<PacketPtr> encodeIn(std::int64_t stretchFrames, std::vector<FramePtr> frames,
                                std::int64_t bitRate = 160000) {
  AVChannelLayout stereo{};
  av_channel_layout_default(&stereo, 2);
  auto encoder = StretchEncoder::open(kRate, stereo, bitRate, true, render::PeakLimiter::kCeiling, stretchFrames);
  EXPECT_TRUE(encoder);
  if (!encoder) return {};
  std::vector<PacketPtr> packets;
  for (auto& frame : frames) {
    encoder->push(std::move(frame));
    auto ready = encoder->ready();
    EXPECT_TRUE(ready);
    for (auto& p : *ready) packets.push_back(std::move(p));
  }
  auto rest = encoder->finish();
  EXPECT_TRUE(rest);
  for (auto& p : *rest) packets.push_back(std::move(p));
  return packets;
}

// The first channel of the decoded packets.
std::vector<float> decode(const std::vector<PacketPtr>& packets, const AVCodecContext& model) {
  const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_AAC);
  CodecContextPtr decoder(avcodec_alloc_context3(codec));
  decoder->sample_rate = kRate;
  av_channel_layout_default(&decoder->ch_layout, 2);
  decoder->extradata = static_cast<std::uint8_t*>(av_mallocz(model.extradata_size + AV_INPUT_BUFFER_PADDING_SIZE));
  std::memcpy(decoder->extradata, model.extradata, model.extradata_size);
  decoder->extradata_size = model.extradata_size;
  EXPECT_GE(avcodec_open2(decoder.get(), codec, nullptr), 0);
  std::vector<float> out;
  FramePtr frame(av_frame_alloc());
  for (const auto& packet : packets) {
    EXPECT_GE(avcodec_send_packet(decoder.get(), packet.get()), 0);
    while (avcodec_receive_frame(decoder.get(), frame.get()) == 0) {
      const auto* samples = reinterpret_cast<const float*>(frame->extended_data[0]);
      out.insert(out.end(), samples, samples + frame->nb_samples);
      av_frame_unref(frame.get());
    }
  }
  return out;
}

TEST(StretchEncoder, StretchesJoinAsOneEncodersPackets) {
  AVChannelLayout stereo{};
  av_channel_layout_default(&stereo, 2);
  auto model = StretchEncoder::open(kRate, stereo, 160000, true, render::PeakLimiter::kCeiling);
  ASSERT_TRUE(model);
  const std::vector<PacketPtr> whole = encodeIn(1'000'000, sound(1024));  // one stretch: one encoder
  const std::vector<PacketPtr> parts = encodeIn(8, sound(1024));          // a join every 8 frames
  ASSERT_EQ(parts.size(), whole.size());
  for (std::size_t i = 0; i < whole.size(); ++i) {
    EXPECT_EQ(parts[i]->pts, whole[i]->pts) << i;
    if (i > 0) {
      EXPECT_EQ(parts[i]->pts, parts[i - 1]->pts + 1024) << i;
    }
  }
  const auto a = decode(whole, model->model());
  const auto b = decode(parts, model->model());
  ASSERT_EQ(a.size(), b.size());
  // Coding noise only: no click where two encoders meet.
  double signal = 0, noise = 0, worst = 0;
  for (std::size_t i = 0; i < a.size(); ++i) {
    signal += double(a[i]) * a[i];
    noise += double(a[i] - b[i]) * (a[i] - b[i]);
    worst = std::max(worst, std::abs(double(a[i] - b[i])));
  }
  EXPECT_GT(10 * std::log10(signal / std::max(noise, 1e-12)), 30.0);
  EXPECT_LT(worst, 0.05);
}

TEST(StretchEncoder, LoudMixesDecodeAtOrBelowFullScaleAcrossTheJoins) {
  for (const auto& pair : testing::loudPairs(3)) {
    render::PeakLimiter limiter;
    testing::Stereo limited;
    const auto mix = testing::sumOf(pair.first, pair.second);
    limiter.process(mix.data(), mix.size() / 2, limited);
    limiter.finish(limited);
    for (const std::int64_t bitRate : {160000, 64000}) {
      SCOPED_TRACE(std::string(pair.name) + " at " + std::to_string(bitRate / 1000) + " kbit/s");
      const auto packets = encodeIn(8, testing::aacFramesOf(limited), bitRate);  // a join every 8 frames
      ASSERT_FALSE(packets.empty());
      for (std::size_t i = 1; i < packets.size(); ++i) ASSERT_EQ(packets[i]->pts, packets[i - 1]->pts + 1024) << i;
      const double peak = testing::peakOf(testing::decodeStereo(packets, bitRate));
      EXPECT_LE(peak, std::pow(10.0, -0.1 / 20));
      EXPECT_GT(peak, render::PeakLimiter::kCeiling * 0.8);
    }
  }
}

TEST(StretchEncoder, SoundsThatEndAtOrNearAJoinAreTimedAsOneEncoderAndStayBelow) {
  // Two square waves at the limiter's ceiling, as loud as it lets a mix be, from their first
  // sample: stretches start again near their start and their end, and joins are coded again.
  testing::Stereo square = testing::squareWave(485.6, 1, 601.4);
  for (float& v : square) v *= render::PeakLimiter::kCeiling;
  const std::size_t lengths[] = {1, 8 * 1024 - 1, 8 * 1024, 8 * 1024 + 1, 9 * 1024 + 5, 20 * 1024 + 100};
  for (const std::size_t length : lengths) {
    const testing::Stereo sound(square.begin(), square.begin() + static_cast<std::ptrdiff_t>(length * 2));
    for (const std::int64_t bitRate : {160000, 64000}) {
      SCOPED_TRACE(std::to_string(length) + " samples at " + std::to_string(bitRate / 1000) + " kbit/s");
      const auto whole = encodeIn(1'000'000, testing::aacFramesOf(sound), bitRate);
      const auto parts = encodeIn(8, testing::aacFramesOf(sound), bitRate);
      ASSERT_EQ(parts.size(), whole.size());
      for (std::size_t i = 0; i < whole.size(); ++i) {
        ASSERT_EQ(parts[i]->pts, whole[i]->pts) << i;
        ASSERT_EQ(parts[i]->duration, whole[i]->duration) << i;
      }
      EXPECT_LE(testing::peakOf(testing::decodeStereo(parts, bitRate)), std::pow(10.0, -0.1 / 20));
    }
  }
}

}  // namespace
}  // namespace kovane::native::ffmpeg
