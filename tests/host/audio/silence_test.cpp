/*
 * Checks the way from loudness levels to the stretches that can be cut out. find_silences turns
 * levels, a window length and a media length into time ranges. Its options are read from JSON by
 * read_silence_options and held to their limits by check_silence_options, and
 * serialize_time_ranges writes the ranges as text. Most tests walk a table of cases, so a new rule
 * usually needs a new row only.
 */
#include "audio/silence.h"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace kovane::audio {
namespace {

using database::TimeRange;
using nlohmann::json;

// `count` levels at −20 dB with the windows [from, to) at `quiet` dB.
std::vector<double> levels(std::size_t count, std::vector<std::pair<std::size_t, std::size_t>> quiet,
                           double quiet_db = -60) {
  std::vector<double> out(count, -20);
  for (auto [from, to] : quiet) {
    // Window `to` keeps its −20 dB and the index is not checked, so a range has to end at or below
    // `count`.
    for (std::size_t i = from; i < to; ++i) out[i] = quiet_db;
  }
  return out;
}

// Windows 20 to 60 of 0.05 s span 1.0 to 3.0 s, and 0.25 s of padding at each end leaves 1.25 to
// 2.75. The span is clamped to the duration before the padding comes off, and the shortest silence
// is measured without the padding: exactly 1 s counts although only 0.5 s of it is cut.
TEST(FindSilences, RunsAreClampedPaddedAndRounded) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const SilenceOptions defaults;
  // Six windows make 0.3 s, long enough here, but 0.28 s of padding leaves 0.02 s and the cut is
  // dropped. Eight windows leave 0.12 s, which stays.
  const SilenceOptions short_padded{-40, 0.3, 0.14};
  const SilenceOptions unpadded{-40, 0.3, 0};
  struct Case {
    const char* name;
    std::vector<double> levels;
    double window, duration;
    SilenceOptions options;
    std::vector<TimeRange> cuts;
  };
  // A duration of 0 falls back to the levels' own length, 200 × 0.05 = 10 s, while a duration of 4
  // ends the run at 4 s. A window that is zero, negative or NaN gives no cuts. Silence is strictly
  // below the threshold, so a level of exactly −40 ends a run, as a NaN does.
  const Case cases[] = {
      {"one run", levels(100, {{20, 60}}), 0.05, 5, defaults, {{1.25, 2.75}}},
      {"silence at both ends is padded too", levels(200, {{0, 200}}), 0.05, 10, defaults, {{0.25, 9.75}}},
      {"exactly the shortest silence counts", levels(100, {{20, 40}}), 0.05, 5, defaults, {{1.25, 1.75}}},
      {"one window short does not", levels(100, {{20, 39}}), 0.05, 5, defaults, {}},
      {"too little left after padding", levels(100, {{20, 26}}), 0.05, 5, short_padded, {}},
      {"padding at the start", levels(100, {{0, 8}}), 0.05, 5, short_padded, {{0.14, 0.26}}},
      {"at the threshold is not silent", std::vector<double>(40, -40), 0.05, 2, defaults, {}},
      {"a loud window splits two runs",
       levels(61, {{0, 30}, {31, 61}}),
       0.05,
       3.05,
       defaults,
       {{0.25, 1.25}, {1.8, 2.8}}},
      {"no length in the library: the levels' length", levels(200, {{0, 200}}), 0.05, 0, defaults, {{0.25, 9.75}}},
      {"a shorter length clamps", levels(200, {{0, 200}}), 0.05, 4, defaults, {{0.25, 3.75}}},
      {"times are rounded to milliseconds", levels(100, {{7, 20}}), 0.05, 5, unpadded, {{0.35, 1.0}}},
      {"a level that is no number is not silent", {-60, -60, nan, -60}, 0.5, 2, {-40, 0.3, 0}, {{0, 1}, {1.5, 2}}},
      {"no levels", {}, 0.05, 5, defaults, {}},
      {"a window of 0", levels(100, {{0, 100}}), 0, 5, defaults, {}},
      {"a negative window", levels(100, {{0, 100}}), -0.05, 5, defaults, {}},
      {"a window that is no number", levels(100, {{0, 100}}), nan, 5, defaults, {}},
      {"the reply's window counts, not the one asked for", levels(10, {{0, 10}}), 0.5, 0, defaults, {{0.25, 4.75}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto got = find_silences(c.levels, c.window, c.duration, c.options);
    // Stops the case on a different count, since the loop indexes both lists by the same `i`.
    ASSERT_EQ(got.size(), c.cuts.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
      // Exact equality works because the times are rounded to milliseconds: 7 × 0.05 in binary
      // need not equal 0.35 before that.
      EXPECT_EQ(got[i].start, c.cuts[i].start);
      EXPECT_EQ(got[i].end, c.cuts[i].end);
    }
  }
}

// Objects are read by key, arrays by position: threshold, shortest silence, padding. What is left
// out keeps its default, and unknown keys are skipped, but a fourth array element is a fault.
TEST(SilenceOptions, AreReadWithTheirDefaults) {
  struct Case {
    json value;
    std::optional<std::array<double, 3>> options;
    std::string fault;
  };
  const Case cases[] = {
      {json::object(), std::array{-40.0, 1.0, 0.25}, ""},
      {{{"threshold_db", -50}}, std::array{-50.0, 1.0, 0.25}, ""},
      {{{"padding_seconds", 0.5}, {"min_silence_seconds", 2}, {"other", "x"}}, std::array{-40.0, 2.0, 0.5}, ""},
      {json::array({-30, 0.5}), std::array{-30.0, 0.5, 0.25}, ""},
      {json::array(), std::array{-40.0, 1.0, 0.25}, ""},
      {{{"threshold_db", "-50"}}, std::nullopt, "invalid type: string \"-50\", expected f64"},
      {json::array({-30, 0.5, 0.1, 1}), std::nullopt, "invalid length 4, expected fewer elements in array"},
      {json::array({-30, true}), std::nullopt, "invalid type: boolean `true`, expected f64"},
      {json("loud"), std::nullopt, "invalid type: string \"loud\", expected struct SilenceOptions"},
      {json(3), std::nullopt, "invalid type: integer `3`, expected struct SilenceOptions"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value.dump());
    auto read = read_silence_options(c.value);
    ASSERT_EQ(read.has_value(), c.options.has_value());
    // A failed read holds no options to look into, so only its fault is compared.
    if (!read) {
      EXPECT_EQ(read.error(), c.fault);
      continue;
    }
    EXPECT_EQ(read->threshold_db, (*c.options)[0]);
    EXPECT_EQ(read->min_silence_seconds, (*c.options)[1]);
    EXPECT_EQ(read->padding_seconds, (*c.options)[2]);
  }
}

// The limits are tried in the order of the messages below, and the first broken one answers. The
// options −9, 20 and 5 break three of them, yet only the threshold is reported.
TEST(SilenceOptions, TheFirstBrokenRangeIsReported) {
  // The minus signs are U+2212; a plain hyphen would not match.
  const std::string threshold = "The silence threshold must be between \u221270 and \u221210 dB.";
  const std::string shortest = "The shortest silence must be between 0.3 and 10 seconds.";
  const std::string padding = "The padding must be between 0 and 1 second.";
  const std::string half = "The padding must be less than half the shortest silence, or nothing would be cut.";
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    SilenceOptions options;
    std::string message;
  };
  // Both ends of each range are allowed, but the padding must stay strictly under half: with 0.3
  // s, 0.149 passes and 0.15 does not.
  const Case cases[] = {
      {{-70, 0.3, 0}, ""},           {{-10, 10, 1}, ""},           {{-40, 2.01, 1}, ""},
      {{-40, 0.3, 0.149}, ""},       {{-9.5, 1, 0.25}, threshold}, {{-70.1, 1, 0.25}, threshold},
      {{inf, 1, 0.25}, threshold},   {{-9, 20, 5}, threshold},     {{-40, 0.29, 2}, shortest},
      {{-40, 10.5, 0.25}, shortest}, {{-40, 1, -0.01}, padding},   {{-40, 1, 1.01}, padding},
      {{-40, 0.3, 0.15}, half},      {{-40, 2, 1}, half},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    auto checked = check_silence_options(c.options);
    if (c.message.empty()) {
      EXPECT_TRUE(checked) << checked.error().message;
      continue;
    }
    ASSERT_FALSE(checked);
    EXPECT_EQ(checked.error().code, AppErrorCode::InvalidRequest);
    EXPECT_EQ(checked.error().message, c.message);
  }
}

// JSON has no NaN, so such an end becomes null. The text is compared whole, which also fixes
// `start` before `end` and 3 written as 3.0.
TEST(SilenceOptions, TimeRangesAreWrittenAsAPlainArray) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  EXPECT_EQ(serialize_time_ranges({}), "[]");
  EXPECT_EQ(serialize_time_ranges({{1.25, 2.75}, {3, nan}}), R"([{"start":1.25,"end":2.75},{"start":3.0,"end":null}])");
}

}  // namespace
}  // namespace kovane::audio
