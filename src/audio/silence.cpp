/*
 * Finds quiet stretches in a list of levels and turns them into cuts. `find_silences` walks the
 * windows once, joins neighbours below the threshold into runs, and shortens each run that is long
 * enough at both ends. It does not test its options, so `check_silence_options` has to come first.
 */
#include "audio/silence.h"

#include <algorithm>
#include <cmath>

#include <nlohmann/json.hpp>

namespace kovane::audio {
namespace {

// A run counts when it falls short of the shortest silence by no more than rounding does.
constexpr double kLengthTolerance = 1e-9;
constexpr double kShortestCut = 0.05;

bool within(double value, double low, double high) {
  return std::isfinite(value) && value >= low && value <= high;
}

// The result is still in seconds, rounded to three decimals: 1.23456 becomes 1.235.
double to_milliseconds(double seconds) {
  return std::round(seconds * 1000) / 1000;
}

}  // namespace

AppStatus check_silence_options(const SilenceOptions& options) {
  if (!within(options.threshold_db, -70, -10)) {
    return std::unexpected(
        AppError::invalid_request("The silence threshold must be between \u221270 and \u221210 dB."));
  }
  if (!within(options.min_silence_seconds, 0.3, 10)) {
    return std::unexpected(AppError::invalid_request("The shortest silence must be between 0.3 and 10 seconds."));
  }
  if (!within(options.padding_seconds, 0, 1)) {
    return std::unexpected(AppError::invalid_request("The padding must be between 0 and 1 second."));
  }
  // Equality is refused too: a padding of 0.5 takes all of a 1 second silence.
  if (!(2 * options.padding_seconds < options.min_silence_seconds)) {
    return std::unexpected(
        AppError::invalid_request("The padding must be less than half the shortest silence, or nothing would be cut."));
  }
  return {};
}

std::vector<database::TimeRange> find_silences(std::span<const double> levels_db, double window_seconds,
                                               double duration, const SilenceOptions& options) {
  const std::size_t n = levels_db.size();
  const double w = window_seconds;
  double length = duration > 0 ? duration : static_cast<double>(n) * w;
  length = std::max(length, 0.0);
  if (!(std::isfinite(w) && w > 0)) return {};

  std::vector<database::TimeRange> cuts;
  std::size_t run_start = 0;
  bool in_run = false;
  // One step past the last window, which counts as not silent, closes a run that reaches the end.
  // A level that is NaN also ends a run.
  for (std::size_t j = 0; j <= n; ++j) {
    const bool silent = j < n && options.threshold_db > levels_db[j];
    if (silent) {
      if (!in_run) run_start = j;
      in_run = true;
      continue;
    }
    if (!in_run) continue;
    in_run = false;
    const double start = std::min(length, static_cast<double>(run_start) * w);
    const double end = std::min(length, static_cast<double>(j) * w);
    if (end - start < options.min_silence_seconds - kLengthTolerance) continue;
    // With 0.05 s windows and the default options, silent windows 20 to 59 span 1.0 to 3.0 s and
    // give a cut from 1.25 to 2.75.
    const double cut_start = start + options.padding_seconds;
    const double cut_end = end - options.padding_seconds;
    // A padding just under half the silence can leave a sliver: 1 s less twice 0.48 is 0.04 s, too
    // short to keep.
    if (!(cut_end - cut_start > kShortestCut)) continue;
    cuts.push_back({to_milliseconds(cut_start), to_milliseconds(cut_end)});
  }
  return cuts;
}

std::string serialize_time_ranges(const std::vector<database::TimeRange>& ranges) {
  return database::time_ranges_to_json<nlohmann::ordered_json>(ranges).dump();
}

}  // namespace kovane::audio
