#pragma once

// The loud sounds whose mix an AAC encoder turns into peaks above full scale: full-scale square
// waves (a beep, a game's music), full-scale tones, music and a loud voice, made on the spot as
// interleaved stereo floats at 48 kHz. A pair is two sounds the program mixes: the system sound
// and the microphone, two sound tracks, or a recording and the music laid under it.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <random>
#include <string>
#include <vector>

namespace kovane::native::testing {

inline constexpr int kLoudRate = 48000;

using Stereo = std::vector<float>;  // interleaved, 48 kHz

template <class F>
Stereo makeSound(double seconds, F value) {
  const auto frames = static_cast<std::size_t>(seconds * kLoudRate);
  Stereo out(frames * 2);
  for (std::size_t i = 0; i < frames; ++i) {
    for (int c = 0; c < 2; ++c) out[i * 2 + static_cast<std::size_t>(c)] = static_cast<float>(value(i, c));
  }
  return out;
}

// Full scale, as a player's synthesiser makes it: no softened edges; another pitch on the right
// when one is given.
inline Stereo squareWave(double hz, double seconds, double rightHz = 0) {
  return makeSound(seconds, [=](std::size_t i, int c) {
    const double pitch = c == 1 && rightHz > 0 ? rightHz : hz;
    return std::fmod(static_cast<double>(i) * pitch / kLoudRate, 1.0) < 0.5 ? 1.0 : -1.0;
  });
}

inline Stereo sineWave(double hz, double seconds, double amplitude = 1.0) {
  return makeSound(seconds, [=](std::size_t i, int) {
    return amplitude * std::sin(2 * std::numbers::pi * hz * static_cast<double>(i) / kLoudRate);
  });
}

namespace detail {

struct Resonator {
  double b0, b2, a1, a2, z1 = 0, z2 = 0;
  Resonator(double hz, double q) {
    const double w = 2 * std::numbers::pi * hz / kLoudRate, alpha = std::sin(w) / (2 * q), a0 = 1 + alpha;
    b0 = alpha / a0, b2 = -alpha / a0, a1 = -2 * std::cos(w) / a0, a2 = (1 - alpha) / a0;
  }
  double run(double x) {
    const double y = b0 * x + z1;
    z1 = -a1 * y + z2;
    z2 = b2 * x - a2 * y;
    return y;
  }
};

inline Stereo normalised(std::vector<double> mono, double peak) {
  double largest = 0;
  for (double v : mono) largest = std::max(largest, std::fabs(v));
  return makeSound(static_cast<double>(mono.size()) / kLoudRate,
                   [&](std::size_t i, int) { return mono[i] * peak / std::max(largest, 1e-9); });
}

}  // namespace detail

// A voice peaking at `peak`: voiced pulses through the formants of changing vowels, four
// syllables a second, a burst of breath at each onset.
inline Stereo loudVoice(double seconds, double peak = 0.95) {
  const auto frames = static_cast<std::size_t>(seconds * kLoudRate);
  std::vector<double> x(frames);
  std::mt19937 random(7);
  std::uniform_real_distribution<double> uniform(-0.5, 0.5);
  const double vowels[][3] = {{730, 1090, 2440}, {270, 2290, 3010}, {530, 1840, 2480}, {570, 840, 2410}};
  detail::Resonator f1(730, 8), f2(1090, 10), f3(2440, 12);
  double phase = 0;
  for (std::size_t i = 0; i < frames; ++i) {
    const double t = static_cast<double>(i) / kLoudRate;
    phase += (140 + 40 * std::sin(2 * std::numbers::pi * 0.7 * t)) / kLoudRate;
    if (phase >= 1) phase -= 1;
    const double pulse = phase < 0.6 ? std::pow(std::sin(std::numbers::pi * phase / 0.6), 2) - 0.35 : -0.35;
    if (i % 12000 == 0) {
      const auto& v = vowels[(i / 12000) % 4];
      f1 = detail::Resonator(v[0], 8), f2 = detail::Resonator(v[1], 10), f3 = detail::Resonator(v[2], 12);
    }
    const double syllable = std::fmod(t * 4.2, 1.0);
    const double envelope = std::pow(std::sin(std::numbers::pi * syllable), 0.6);
    const double breath = syllable < 0.08 ? 0.3 * uniform(random) : 0.0;
    x[i] = envelope * (f1.run(pulse) + 0.6 * f2.run(pulse) + 0.3 * f3.run(pulse)) + breath;
  }
  return detail::normalised(std::move(x), peak);
}

// Music peaking at `peak`: chords of rich notes over a bass, a kick drum and hi-hats.
inline Stereo loudMusic(double seconds, double peak = 0.95) {
  const auto frames = static_cast<std::size_t>(seconds * kLoudRate);
  std::vector<double> x(frames);
  std::mt19937 random(11);
  std::uniform_real_distribution<double> uniform(-1, 1);
  const double chords[][3] = {{261.6, 329.6, 392.0}, {220.0, 261.6, 329.6}, {174.6, 220.0, 261.6}};
  double previous = 0;
  for (std::size_t i = 0; i < frames; ++i) {
    const double t = static_cast<double>(i) / kLoudRate;
    const auto& chord = chords[static_cast<std::size_t>(t) % 3];
    const double beat = std::fmod(t, 0.5);
    double v = 0;
    for (double hz : chord) {
      for (int k = 1; k <= 10; ++k) v += std::sin(2 * std::numbers::pi * hz * k * t + k) / k * std::exp(-beat * 3);
    }
    v += 0.3 * std::sin(2 * std::numbers::pi * chord[0] / 2 * t);
    v += 1.5 * std::sin(2 * std::numbers::pi * 55 * beat * (1 + 2 * std::exp(-beat * 30))) * std::exp(-beat * 12);
    const double noise = uniform(random);
    v += 0.6 * (noise - previous) * std::exp(-std::fmod(t, 0.25) * 40);  // a hi-hat: noise, its lows removed
    previous = noise;
    x[i] = v;
  }
  return detail::normalised(std::move(x), peak);
}

// White noise peaking near `peak`, each channel its own: the densest sound an encoder rebuilds.
inline Stereo loudNoise(double seconds, double peak, unsigned seed) {
  std::mt19937 random(seed);
  std::uniform_real_distribution<double> uniform(-peak, peak);
  return makeSound(seconds, [&](std::size_t, int) { return uniform(random); });
}

struct LoudPair {
  const char* name;
  Stereo first;
  Stereo second;
};

// The mixes that decode loudest: each sound alone at or near full scale.
inline std::vector<LoudPair> loudPairs(double seconds) {
  std::vector<LoudPair> pairs;
  pairs.push_back({"two full-scale square waves", squareWave(485.6, seconds, 601.4), squareWave(439.0, seconds)});
  pairs.push_back({"a full-scale square wave and a loud voice", squareWave(201.1, seconds), loudVoice(seconds)});
  pairs.push_back({"two full-scale sines", sineWave(440, seconds), sineWave(553.3, seconds)});
  pairs.push_back({"music and a loud voice", loudMusic(seconds), loudVoice(seconds)});
  return pairs;
}

inline Stereo sumOf(const Stereo& a, const Stereo& b) {
  Stereo out(std::min(a.size(), b.size()));
  for (std::size_t i = 0; i < out.size(); ++i) out[i] = a[i] + b[i];
  return out;
}

// The samples as raw 32-bit floats, which the ffmpeg tool reads with "-f f32le -ar 48000 -ac 2".
inline void writeRawSound(const std::filesystem::path& path, const Stereo& samples) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(samples.data()),
            static_cast<std::streamsize>(samples.size() * sizeof(float)));
}

}  // namespace kovane::native::testing
