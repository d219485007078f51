// The AAC encoder for mixed sound: the loudest mixes, limited as the program limits them (a
// recording's peak limiter, an export's soft limiter), decode at or below -0.1 dBFS at every bit
// rate the program writes AAC at, still loud; the packets are
// timed as one encoder times them, also when the sound is short or ends mid-frame; and sound that
// decodes below the mark, or one sound the limiter did not touch, comes out exactly as one plain
// encoder makes it, but for the frame beside where the limiter took over.
#include "platform/ffmpeg/CheckedAacEncoder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "native/loud_sounds.h"
#include "native/platform/ffmpeg/aac_frames.h"
#include "platform/ffmpeg/AacEncoder.h"
#include "render/PeakLimiter.h"
#include "render/SoftLimiter.h"

namespace kovane::native::ffmpeg {
namespace {

using testing::aacFramesOf;
using testing::decodeStereo;
using testing::kLoudRate;
using testing::peakOf;
using testing::Stereo;

// The recording and the presets, the size targets' larger and lowest sound.
constexpr std::int64_t kBitRates[] = {160000, 128000, 64000};
const double kFullScaleLess01dB = std::pow(10.0, -0.1 / 20);

Stereo limited(const Stereo& mix) {
  render::PeakLimiter limiter;
  Stereo out;
  limiter.process(mix.data(), mix.size() / 2, out);
  limiter.finish(out);
  return out;
}

Stereo softLimited(Stereo mix) {
  render::softLimit(mix.data(), mix.size());
  return mix;
}

struct Encoded {
  std::vector<PacketPtr> packets;
  int reencoded = 0;
};

Encoded checkedEncode(const Stereo& sound, std::int64_t bitRate, float limitedTo = render::PeakLimiter::kCeiling) {
  AVChannelLayout stereo{};
  av_channel_layout_default(&stereo, 2);
  auto encoder = CheckedAacEncoder::open(kLoudRate, stereo, bitRate, true, limitedTo);
  EXPECT_TRUE(encoder);
  Encoded out;
  if (!encoder) return out;
  for (const auto& frame : aacFramesOf(sound)) {
    EXPECT_TRUE(encoder->push(*frame));
    auto ready = encoder->ready();
    EXPECT_TRUE(ready);
    for (auto& p : *ready) out.packets.push_back(std::move(p));
  }
  auto rest = encoder->finish();
  EXPECT_TRUE(rest);
  for (auto& p : *rest) out.packets.push_back(std::move(p));
  out.reencoded = encoder->reencoded();
  return out;
}

std::vector<PacketPtr> plainEncode(const Stereo& sound, std::int64_t bitRate) {
  AVChannelLayout stereo{};
  av_channel_layout_default(&stereo, 2);
  CodecContextPtr encoder = openAacEncoder(kLoudRate, stereo, bitRate, true);
  std::vector<PacketPtr> packets;
  auto drain = [&] {
    PacketPtr p(av_packet_alloc());
    while (avcodec_receive_packet(encoder.get(), p.get()) == 0) {
      packets.push_back(std::move(p));
      p.reset(av_packet_alloc());
    }
  };
  std::int64_t pts = 0;
  for (auto& frame : aacFramesOf(sound)) {
    frame->pts = pts;
    pts += frame->nb_samples;
    EXPECT_GE(avcodec_send_frame(encoder.get(), frame.get()), 0);
    drain();
  }
  avcodec_send_frame(encoder.get(), nullptr);
  drain();
  return packets;
}

// The same packets at the same times and for as long as one plain encoder's.
::testing::AssertionResult timedAsOneEncoder(const std::vector<PacketPtr>& checked,
                                             const std::vector<PacketPtr>& plain) {
  if (checked.size() != plain.size()) {
    return ::testing::AssertionFailure() << checked.size() << " packets where one encoder makes " << plain.size();
  }
  for (std::size_t i = 0; i < plain.size(); ++i) {
    if (checked[i]->pts != plain[i]->pts || checked[i]->duration != plain[i]->duration) {
      return ::testing::AssertionFailure()
             << "packet " << i << " at " << checked[i]->pts << " for " << checked[i]->duration << ", one encoder's at "
             << plain[i]->pts << " for " << plain[i]->duration;
    }
  }
  return ::testing::AssertionSuccess();
}

double rmsDb(const Stereo& s) {
  double energy = 0;
  for (float v : s) energy += double(v) * v;
  return 10 * std::log10(energy / std::max<std::size_t>(s.size(), 1));
}

TEST(CheckedAacEncoder, LoudMixesDecodeBelowFullScaleAtEveryBitRate) {
  struct Limiting {
    const char* name;
    Stereo (*apply)(Stereo);
    float bound;
  };
  const Limiting limitings[] = {
      {"peak limiter", [](Stereo mix) { return limited(mix); }, render::PeakLimiter::kCeiling},
      {"soft limiter", softLimited, render::kSoftLimitBound},
  };
  for (const auto& limiting : limitings) {
    for (const auto& pair : testing::loudPairs(3)) {
      const Stereo sound = limiting.apply(testing::sumOf(pair.first, pair.second));
      for (const std::int64_t bitRate : kBitRates) {
        SCOPED_TRACE(std::string(pair.name) + " through the " + limiting.name + " at " +
                     std::to_string(bitRate / 1000) + " kbit/s");
        const Encoded checked = checkedEncode(sound, bitRate, limiting.bound);
        const std::vector<PacketPtr> plain = plainEncode(sound, bitRate);
        ASSERT_TRUE(timedAsOneEncoder(checked.packets, plain));
        const Stereo decoded = decodeStereo(checked.packets, bitRate);
        const Stereo decodedPlain = decodeStereo(plain, bitRate);
        EXPECT_LE(peakOf(decoded), kFullScaleLess01dB);
        // Turned down where it went over, not all over: as loud as the plain encoder's within a
        // fraction of a decibel more than that encoder went over the mark (a soft-limited square
        // wave is square all through, and goes over all through), and its peaks still near the
        // limiter's bound.
        const double over = std::max(0.0, 20 * std::log10(peakOf(decodedPlain) / CheckedAacEncoder::kMark));
        EXPECT_LE(rmsDb(decoded), rmsDb(decodedPlain) + 0.1);
        EXPECT_GE(rmsDb(decoded), rmsDb(decodedPlain) - over - 0.5);
        EXPECT_GT(peakOf(decoded), limiting.bound * 0.8);
      }
    }
  }
}

TEST(CheckedAacEncoder, ShortSoundsAndSoundsThatEndMidFrameAreTimedAsOneEncoderAndStayBelow) {
  // Two square waves at the limiter's ceiling, as loud as it lets a mix be, from their first
  // sample: the encoder starts again within its first frames and within its last, short one.
  Stereo square = testing::squareWave(485.6, 2, 601.4);
  for (float& v : square) v *= render::PeakLimiter::kCeiling;
  const std::size_t lengths[] = {1, 100, 1024, 1025, 2049, 5000, 48000 + 333};
  for (const std::size_t length : lengths) {
    const Stereo sound(square.begin(), square.begin() + static_cast<std::ptrdiff_t>(length * 2));
    for (const std::int64_t bitRate : {std::int64_t{160000}, std::int64_t{64000}}) {
      SCOPED_TRACE(std::to_string(length) + " samples at " + std::to_string(bitRate / 1000) + " kbit/s");
      const Encoded checked = checkedEncode(sound, bitRate);
      const std::vector<PacketPtr> plain = plainEncode(sound, bitRate);
      ASSERT_TRUE(timedAsOneEncoder(checked.packets, plain));
      const Stereo decoded = decodeStereo(checked.packets, bitRate);
      EXPECT_GE(decoded.size(), length * 2);
      EXPECT_LE(peakOf(decoded), kFullScaleLess01dB);
      // The case still goes over, or it tests nothing.
      if (length >= 1024) EXPECT_GT(checked.reencoded, 0);
    }
  }
}

TEST(CheckedAacEncoder, SoundItNeedNotCheckIsOnePlainEncodersPackets) {
  struct Case {
    const char* name;
    Stereo sound;
  };
  const Case cases[] = {
      {"music and a voice well under full scale",
       testing::sumOf(testing::loudMusic(3, 0.4), testing::loudVoice(3, 0.4))},
      // One sound passed through as it came, never limited: it may stay as it is.
      {"a full-scale square wave the limiter did not touch", testing::squareWave(485.6, 3, 601.4)},
  };
  for (const auto& c : cases) {
    for (const std::int64_t bitRate : kBitRates) {
      SCOPED_TRACE(std::string(c.name) + " at " + std::to_string(bitRate / 1000) + " kbit/s");
      const Encoded checked = checkedEncode(c.sound, bitRate);
      const std::vector<PacketPtr> plain = plainEncode(c.sound, bitRate);
      EXPECT_EQ(checked.reencoded, 0);
      ASSERT_EQ(checked.packets.size(), plain.size());
      for (std::size_t i = 0; i < plain.size(); ++i) {
        ASSERT_EQ(checked.packets[i]->size, plain[i]->size) << i;
        ASSERT_EQ(std::memcmp(checked.packets[i]->data, plain[i]->data, static_cast<std::size_t>(plain[i]->size)), 0)
            << i;
      }
    }
  }
}

TEST(CheckedAacEncoder, AFrameBesideOneThatCameLimitedIsHeldAsThatOne) {
  // One loud sound passed through as it came, then a second one joins it and the limiter turns
  // the two down from there (a recording of system sound whose microphone is switched on). The
  // frame where the second comes in still holds the first as it came, but decodes with the
  // limited frame after it: from that frame on, every frame decodes at or below the mark.
  constexpr std::size_t kJoin = kLoudRate + 333;
  struct Case {
    const char* name;
    Stereo first;
    Stereo second;
  };
  const Case cases[] = {
      {"two full-scale square waves", testing::squareWave(485.6, 3, 601.4), testing::squareWave(439.0, 3)},
      {"a full-scale square wave and a loud voice", testing::squareWave(201.1, 3), testing::loudVoice(3)},
      {"two loud noises", testing::loudNoise(3, 0.9, 5), testing::loudNoise(3, 0.9, 6)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Stereo mix = c.first;
    std::vector<std::uint8_t> limits(mix.size() / 2, 0);
    for (std::size_t i = kJoin; i < limits.size(); ++i) {
      mix[i * 2] += c.second[i * 2];
      mix[i * 2 + 1] += c.second[i * 2 + 1];
      limits[i] = 1;
    }
    render::PeakLimiter limiter;
    Stereo sound;
    limiter.process(mix.data(), limits.size(), sound, limits.data());
    limiter.finish(sound);
    const Encoded checked = checkedEncode(sound, 160000);
    const Stereo decoded = decodeStereo(checked.packets, 160000);
    // A player's samples start with the encoder's priming, one frame.
    const auto from = static_cast<std::ptrdiff_t>((kJoin / 1024 * 1024 + 1024) * 2);
    ASSERT_GT(decoded.size(), static_cast<std::size_t>(from));
    EXPECT_LE(peakOf(Stereo(decoded.begin() + from, decoded.end())), kFullScaleLess01dB);
  }
}

}  // namespace
}  // namespace kovane::native::ffmpeg
