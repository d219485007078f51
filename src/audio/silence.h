#pragma once

// Silences in a recording's sound: stretches whose level stays under a threshold for long enough,
// shrunk by a padding at both ends, which the editor proposes as cuts.

#include <expected>
#include <span>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "database/recording_tracks.h"
#include "errors/app_error.h"

namespace kovane::audio {

struct SilenceOptions {
  double threshold_db = -40.0;
  double min_silence_seconds = 1.0;
  double padding_seconds = 0.25;
};

// An object with any of the three keys (numbers; the others keep their defaults) or an array of up
// to three numbers in that order; the reader's words for anything else.
std::expected<SilenceOptions, std::string> read_silence_options(const nlohmann::json& value);

// InvalidRequest for the first option out of its range: threshold, shortest silence, padding,
// then a padding that would leave nothing of the shortest silence.
AppStatus check_silence_options(const SilenceOptions& options);

// The silences in `levels_db` (one level per window of `window_seconds`), times clamped to the
// recording's `duration` (or the levels' length when it has none) and rounded to milliseconds.
std::vector<database::TimeRange> find_silences(std::span<const double> levels_db, double window_seconds,
                                               double duration, const SilenceOptions& options);

// "[{"start":…,"end":…},…]"; a time that is no number is written as null.
std::string serialize_time_ranges(const std::vector<database::TimeRange>& ranges);

}  // namespace kovane::audio
