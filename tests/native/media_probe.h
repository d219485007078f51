#pragma once

// What ffprobe says about a media file, as JSON (format and streams); null when it cannot read it;
// what ffmpeg hears in one of its sound tracks; and the top-level boxes of an MP4 or QuickTime file.

#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "native/child_process.h"

namespace kovane::native::testing {

inline nlohmann::json probeMedia(const std::string& path, const std::string& extra = "") {
  const std::string command =
      "ffprobe -v error -print_format json -show_format -show_streams " + extra + " '" + path + "' 2>/dev/null";
  auto parsed = nlohmann::json::parse(shell(command), nullptr, false);
  if (parsed.is_discarded() || !parsed.contains("streams")) return nullptr;
  return parsed;
}

// The duration ffprobe gives the file, in seconds (0 when it gives none).
inline double probedDuration(const nlohmann::json& probe) {
  if (probe.is_null() || !probe["format"].contains("duration")) return 0;
  return std::stod(probe["format"]["duration"].get<std::string>());
}

// The filter that keeps `length` seconds from `from` (to the end when no length is given).
inline std::string soundWindow(double from, double length) {
  if (from <= 0 && length <= 0) return "";
  return "atrim=start=" + std::to_string(from) + (length > 0 ? ":duration=" + std::to_string(length) : "") + ",";
}

// The average loudness ffmpeg measures in one sound track, in dB; over `length` seconds from
// `from` (to the end when no length is given).
inline double meanVolume(const std::filesystem::path& file, int track, double from = 0, double length = 0) {
  const std::string window = soundWindow(from, length);
  const auto out = shell("ffmpeg -hide_banner -nostats -i '" + file.string() + "' -map 0:a:" + std::to_string(track) +
                         " -af " + window + "volumedetect -f null - 2>&1");
  std::smatch match;
  if (std::regex_search(out, match, std::regex(R"(mean_volume: (-?[0-9.]+|-inf) dB)"))) {
    return match[1] == "-inf" ? -200 : std::stod(match[1]);
  }
  return -200;
}

// The loudest sample a player decodes from one sound track, in dB of full scale (-200 for
// silence); over `length` seconds from `from` (to the end when no length is given). Read from the
// decoder's own floating-point samples: a conversion to 16 bits would clip everything above full
// scale to it.
inline double maxVolume(const std::filesystem::path& file, int track, double from = 0, double length = 0) {
  const std::string window = soundWindow(from, length);
  const auto out = shell("ffmpeg -hide_banner -nostats -i '" + file.string() + "' -map 0:a:" + std::to_string(track) +
                         " -af " + window +
                         "aformat=sample_fmts=flt,astats=measure_perchannel=none:measure_overall=Peak_level"
                         " -f null - 2>&1");
  std::smatch match;
  if (std::regex_search(out, match, std::regex(R"(Peak level dB: (-?[0-9.]+|-inf))"))) {
    return match[1] == "-inf" ? -200 : std::stod(match[1]);
  }
  return -200;
}

// One sound track as a player hears it from the file's start: mono, 48 kHz.
inline std::vector<float> decodedSound(const std::filesystem::path& file, int track = 0) {
  const auto bytes = shell("ffmpeg -v error -i '" + file.string() + "' -map 0:a:" + std::to_string(track) +
                           " -ac 1 -ar 48000 -f f32le - 2>/dev/null");
  std::vector<float> samples(bytes.size() / sizeof(float));
  std::memcpy(samples.data(), bytes.data(), samples.size() * sizeof(float));
  return samples;
}

// The first sample from `from` on louder than `level`; -1 when none is.
inline std::ptrdiff_t firstLoud(const std::vector<float>& samples, std::size_t from = 0, float level = 0.1f) {
  for (std::size_t i = from; i < samples.size(); ++i) {
    if (std::abs(samples[i]) > level) return static_cast<std::ptrdiff_t>(i);
  }
  return -1;
}

// The types of a movie file's top-level boxes, in order.
inline std::vector<std::string> topLevelBoxes(const std::filesystem::path& movie) {
  std::ifstream in(movie, std::ios::binary);
  const std::string bytes{std::istreambuf_iterator<char>(in), {}};
  std::vector<std::string> types;
  for (std::size_t at = 0; at + 8 <= bytes.size();) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data() + at);
    const std::uint64_t size = (std::uint64_t{p[0]} << 24) | (p[1] << 16) | (p[2] << 8) | p[3];
    types.push_back(bytes.substr(at + 4, 4));
    if (size < 8) break;
    at += size;
  }
  return types;
}

// A movie file's file type box, whole; empty when it does not start with one.
inline std::string fileTypeBox(const std::filesystem::path& movie) {
  std::ifstream in(movie, std::ios::binary);
  std::string head(8, '\0');
  if (!in.read(head.data(), 8) || head.substr(4, 4) != "ftyp") return "";
  const auto* p = reinterpret_cast<const unsigned char*>(head.data());
  std::string box((std::size_t{p[0]} << 24) | (p[1] << 16) | (p[2] << 8) | p[3], '\0');
  in.seekg(0);
  if (box.size() < 8 || !in.read(box.data(), static_cast<std::streamsize>(box.size()))) return "";
  return box;
}

}  // namespace kovane::native::testing
