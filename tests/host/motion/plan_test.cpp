/*
 * Checks how a recording's cursor samples become suggested zooms, first on samples built in
 * memory, then from a database row that points at a track file. A small builder collects samples
 * in time order, feeds them one by one to a planner and asks it to finish; the zooms are compared
 * with hand-computed ones. The middle part tests the reader that turns one line of JSON into a
 * sample or nothing. The last tests follow the whole path, from recording row through track file
 * to zooms and their JSON text.
 */
#include "motion/plan.h"

#include <gtest/gtest.h>

#include <fstream>

#include "host/core/test_core.h"
#include "host/database/log_capture.h"

namespace kovane::motion {
namespace {

namespace fs = std::filesystem;
using database::ZoomSegment;

// A zoom as {start, end, x, y, side}, compared to a millionth.
struct Zoom {
  double start, end, x, y, side;
};

// The size check has to be an ASSERT, since it returns before the loop can index past the end of
// `want`. It leaves only this helper, so a caller looping over cases still runs the next one.
void expect_zooms(const std::vector<ZoomSegment>& got, const std::vector<Zoom>& want) {
  ASSERT_EQ(got.size(), want.size());
  for (std::size_t i = 0; i < got.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_NEAR(got[i].start, want[i].start, 1e-6);
    EXPECT_NEAR(got[i].end, want[i].end, 1e-6);
    EXPECT_NEAR(got[i].rect.x, want[i].x, 1e-6);
    EXPECT_NEAR(got[i].rect.y, want[i].y, 1e-6);
    EXPECT_NEAR(got[i].rect.width, want[i].side, 1e-6);
    // Compared exactly, unlike the fields above: the zoom must be a true square in picture
    // fractions, not nearly one.
    EXPECT_EQ(got[i].rect.height, got[i].rect.width);
    EXPECT_EQ(got[i].easing, database::ExportEasing::Smooth);
  }
}

// Builds a track: the pointer keeps moving (never resting) unless told otherwise.
class Track {
 public:
  // A click released in place: a press and its release 0.05 s later.
  Track& click(double t, double x, double y) {
    samples.push_back({t, x, y, true, false});
    samples.push_back({t + 0.05, x, y, false, true});
    return *this;
  }
  Track& at(double t, double x, double y, bool down = false, bool up = false) {
    samples.push_back({t, x, y, down, up});
    return *this;
  }
  // The pointer still at (x, y) from `from` to `to`, a sample every 0.1 s.
  Track& still(double from, double to, double x, double y) {
    // Repeated steps of 0.1 drift, so the 1e-9 slack keeps the sample at `to` from being lost to
    // rounding.
    for (double t = from; t <= to + 1e-9; t += 0.1) samples.push_back({t, x, y, false, false});
    return *this;
  }
  // The pointer crossing the picture: every sample far from the one before.
  Track& moving(double from, double to) {
    int i = 0;
    // Samples alternate between x 0.1 and x 0.6, so neighbours are 0.5 apart and no pair can pass
    // for a rest.
    for (double t = from; t <= to + 1e-9; t += 0.1, ++i) samples.push_back({t, (i % 2) * 0.5 + 0.1, 0.9, false, false});
    return *this;
  }
  // Builds a new planner on each call and leaves `samples` alone, so one track can be planned
  // again with another tuning. Samples go in as stored and nothing sorts them, so the builder
  // calls must be chained in time order.
  std::vector<ZoomSegment> plan(double duration, const ZoomTuning& tuning = {}) const {
    ZoomPlanner planner(duration, tuning);
    for (const auto& s : samples) planner.add(s);
    return planner.finish();
  }
  std::vector<CursorSample> samples;
};

// Zooms left too short are dropped. The click at 19.9 would give 19.3 to 20, only 0.7 s, and the
// click at 5 that is followed by a distant one at 6 keeps just 4.4 to 5.4. The 1.5 s left to the
// click near the start is enough.
TEST(ZoomPlanner, ClicksGiveZoomsAroundThem) {
  struct Case {
    const char* name;
    Track track;
    double duration;
    std::vector<Zoom> zooms;
  };
  // By default a zoom runs from 0.6 s before the first press to 1.2 s after the last. A click at 5
  // on (0.3, 0.4) gives 4.4 to 6.2 and a square of 0.4 whose corner is (0.3 - 0.2, 0.4 - 0.2). For
  // (0.98, 0.01) the corner would be (0.78, -0.19), so it is pushed back to (0.6, 0). The wider
  // cluster spans 0.3 and gets 0.12 more on each side: 0.54.
  const Case cases[] = {
      {"one click", Track().click(5, 0.3, 0.4), 20, {{4.4, 6.2, 0.1, 0.2, 0.4}}},
      {"a click near the start begins at 0", Track().click(0.3, 0.5, 0.5), 20, {{0, 1.5, 0.3, 0.3, 0.4}}},
      {"a click near the end ends there", Track().click(19, 0.5, 0.5), 20, {{18.4, 20, 0.3, 0.3, 0.4}}},
      {"a zoom cut short by the end is dropped", Track().click(19.9, 0.5, 0.5), 20, {}},
      {"a click at a corner stays inside the picture", Track().click(5, 0.98, 0.01), 20, {{4.4, 6.2, 0.6, 0, 0.4}}},
      {"clicks 2.5 s apart are one cluster",
       Track().click(5, 0.3, 0.4).click(7.5, 0.3, 0.4),
       20,
       {{4.4, 8.7, 0.1, 0.2, 0.4}}},
      {"clicks 2.6 s apart are two",
       Track().click(5, 0.3, 0.4).click(7.6, 0.3, 0.4),
       20,
       {{4.4, 6.2, 0.1, 0.2, 0.4}, {7.0, 8.8, 0.1, 0.2, 0.4}}},
      {"clicks too far apart on screen: the first zoom, cut short, is dropped",
       Track().click(5, 0.2, 0.5).click(6, 0.8, 0.5),
       20,
       {{5.4, 7.2, 0.6, 0.3, 0.4}}},
      {"a wider cluster gets a wider zoom",
       Track().click(5, 0.3, 0.5).click(6, 0.6, 0.5),
       20,
       {{4.4, 7.2, 0.18, 0.23, 0.54}}},
      {"clicks past the recording's end count for nothing", Track().at(1, 0.9, 0.9).click(25, 0.5, 0.5), 20, {}},
      {"no length: nothing", Track().click(5, 0.5, 0.5), 0, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    expect_zooms(c.track.plan(c.duration), c.zooms);
  }
}

// Travel is measured from press to release, not along the path: both drags pass through x 0.5, yet
// the one released 0.01 from its press counts as a plain click. The longer one also lasts until
// its release, so it ends at 5.4 + 1.2 = 6.6.
TEST(ZoomPlanner, DragsAddEveryFourthSampleOnlyWhenThePointerTravelled) {
  // Pressed at x 0.3; samples 1 to 7 far away except sample 4, released at sample 8.
  const auto drag = [](double release_x) {
    Track track;
    track.at(5.0, 0.3, 0.4, true);
    // Taking any of the samples at x 0.5 would stretch the span to 0.2 and the square to 0.44, so
    // the expected side of 0.4 shows they were left out.
    for (int i = 1; i < 8; ++i) track.at(5.0 + 0.05 * i, i == 4 ? 0.32 : 0.5, 0.4);
    track.at(5.4, release_x, 0.4, false, true);
    return track;
  };
  // The drag's points are samples 0, 4 and 8 (x 0.3, 0.32, 0.34): a box centred on 0.32.
  expect_zooms(drag(0.34).plan(20), {{4.4, 6.6, 0.12, 0.2, 0.4}});
  // Released within 0.02 of the press: the press alone.
  expect_zooms(drag(0.31).plan(20), {{4.4, 6.2, 0.1, 0.2, 0.4}});
}

TEST(ZoomPlanner, ARestCountsWhenItIsNeitherTooShortNorTooLongNorNearAClick) {
  struct Case {
    const char* name;
    Track track;
    std::vector<Zoom> zooms;
  };
  // A rest counts as one point at its middle: still from 10 to 11 gives 10.5, hence a zoom from
  // 9.9 to 11.7. In the last case the click at 12.5 is 2 s from that middle, so the rest yields to
  // it and only the click's zoom remains.
  const Case cases[] = {
      {"still for 1 s", Track().moving(0, 9.9).still(10, 11, 0.5, 0.5).moving(11.1, 20), {{9.9, 11.7, 0.3, 0.3, 0.4}}},
      {"still for 3 s", Track().moving(0, 9.9).still(10, 13, 0.5, 0.5).moving(13.1, 20), {}},
      {"still for 0.3 s", Track().moving(0, 9.9).still(10, 10.3, 0.5, 0.5).moving(10.4, 20), {}},
      {"a click 2 s from the rest's middle",
       Track().moving(0, 9.9).still(10, 11, 0.5, 0.5).moving(11.1, 12.4).click(12.5, 0.2, 0.2).moving(12.6, 20),
       {{11.9, 13.7, 0, 0, 0.4}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    expect_zooms(c.track.plan(20), c.zooms);
  }
}

TEST(ZoomPlanner, TheTuningFollowsLessMotionThenIntensity) {
  const Track one_click = Track().click(5, 0.3, 0.4);
  struct Case {
    const char* name;
    bool less_motion;
    settings::ZoomIntensity intensity;
    Zoom zoom;
  };
  // Intense takes 0.5 s before and 1.0 s after the click. Less motion takes 0.8 s and 2.4 s with a
  // side of 0.55, so x is 0.3 - 0.275 = 0.025; it wins over whatever intensity is set.
  const Case cases[] = {
      {"subtle is standard", false, settings::ZoomIntensity::Subtle, {4.4, 6.2, 0.1, 0.2, 0.4}},
      {"moderate is standard", false, settings::ZoomIntensity::Moderate, {4.4, 6.2, 0.1, 0.2, 0.4}},
      {"intense is tight", false, settings::ZoomIntensity::Intense, {4.5, 6.0, 0.1, 0.2, 0.4}},
      {"less motion is gentle, even intense", true, settings::ZoomIntensity::Intense, {4.2, 7.4, 0.025, 0.125, 0.55}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    expect_zooms(one_click.plan(20, tuning_for(c.less_motion, c.intensity)), {c.zoom});
  }
  // Compared to the last bit, so even a reordering of the arithmetic that gives a plain 0.46 fails
  // here.
  EXPECT_EQ(ZoomTuning{}.max_extent(), 0.45999999999999996);
}

// `t`, `x` and `y` must be finite numbers at the top level, or the whole line gives nothing. A
// press or release needs a string value: null, 1 and true leave the flag false. When a key repeats
// the last one wins, so a good `t` followed by `[1]` still loses the line.
TEST(CursorTrackLine, ReadsSamplesTheWayTheCaptureWritesThem) {
  struct Case {
    const char* line;
    std::optional<CursorSample> sample;
  };
  const Case cases[] = {
      {R"({"t":1.5,"x":0.25,"y":0.5,"c":"arrow"})", CursorSample{1.5, 0.25, 0.5, false, false}},
      {R"({"t":2,"x":1,"y":0,"c":"hand","s":0.02,"down":"left"})", CursorSample{2, 1, 0, true, false}},
      {R"(  {"up":"right","t":3,"x":0.1,"y":0.1}  )", CursorSample{3, 0.1, 0.1, false, true}},
      {R"({"t":1,"x":0.5,"y":0.5,"down":null,"up":1})", CursorSample{1, 0.5, 0.5, false, false}},
      {R"({"t":1,"x":0.5,"y":0.5,"t":4})", CursorSample{4, 0.5, 0.5, false, false}},
      {R"({"t":1,"x":0.5,"y":0.5,"extra":{"t":"x","down":"left"}})", CursorSample{1, 0.5, 0.5, false, false}},
      {R"({"t":"1","x":0.5,"y":0.5})", std::nullopt},
      {R"({"t":1,"x":0.5})", std::nullopt},
      {R"({"t":1e999,"x":0.5,"y":0.5})", std::nullopt},
      {R"({"t":1,"x":0.5,"y":0.5,"t":[1]})", std::nullopt},
      {R"([1, 0.5, 0.5])", std::nullopt},
      {R"({"t":1,"x":0.5,"y":0.5} x)", std::nullopt},
      {"", std::nullopt},
      // Lines the plain reader leaves to the full one, and numbers at the edge of JSON's grammar.
      {R"({"t":1.5e1,"x":5E-1,"y":0.25,"c":"a\"b","down":"\u006c"})", CursorSample{15, 0.5, 0.25, true, false}},
      {R"({"t":1,"x":0.5,"y":0.5,"s":null,"up":true,"c":[1]})", CursorSample{1, 0.5, 0.5, false, false}},
      {R"({"t":18446744073709551615,"x":-0,"y":0})", CursorSample{18446744073709551615.0, 0, 0, false, false}},
      {R"({"t":01,"x":0.5,"y":0.5})", std::nullopt},
      {R"({"t":1.,"x":0.5,"y":0.5})", std::nullopt},
      {R"({"t":.5,"x":0.5,"y":0.5})", std::nullopt},
      {R"({"t":+1,"x":0.5,"y":0.5})", std::nullopt},
      {R"({"t":1,"x":0.5,"y":0.5,})", std::nullopt},
      {"{\"t\":1,\"x\":0.5,\"y\":0.5,\"c\":\"tab\there\"}", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    auto got = read_cursor_line(c.line);
    ASSERT_EQ(got.has_value(), c.sample.has_value());
    // Both sides are empty here, since the ASSERT above has already compared them.
    if (!got) continue;
    EXPECT_EQ(got->t, c.sample->t);
    EXPECT_EQ(got->x, c.sample->x);
    EXPECT_EQ(got->y, c.sample->y);
    EXPECT_EQ(got->down, c.sample->down);
    EXPECT_EQ(got->up, c.sample->up);
  }
}

// Runs the planner against a real track file and a row in the test database. `files` must stay
// declared before `track_path`, whose initialiser uses it.
class PlanZooms : public ::testing::Test {
 protected:
  // A recording of `duration` seconds whose cursor track holds `lines` (none: no track).
  void add_recording(double duration, std::optional<std::string> lines) {
    std::string track = "NULL";
    if (lines) {
      // The temporary stream closes at the end of this statement, so the text is on disk before
      // anything reads it. Binary mode keeps the `\r\n` endings in the tests as written.
      std::ofstream(track_path, std::ios::binary) << *lines;
      track = "'" + track_path.string() + "'";
    }
    t.sql(
        "INSERT INTO recordings (id, file_path, title, created_at, updated_at, status, duration, cursor_track_path) "
        "VALUES ('rec-1', '/nowhere.mp4', 'Take', '2026-01-01T00:00:00.000Z', '2026-01-01T00:00:00.000Z', "
        "'completed', " +
        std::to_string(duration) + ", " + track + ")");
  }
  ZoomSuggestion plan() {
    auto planned = plan_zooms(*t.core, "rec-1");
    // The message is evaluated only when the check fails, so `error()` is not called on a success.
    EXPECT_TRUE(planned) << planned.error().display();
    return planned ? *planned : ZoomSuggestion{};
  }

  testing::TempTree files;
  fs::path track_path = files / "cursor.jsonl";
  testing::TestCore t;
};

// Only the press at 5 and its release shape the zoom, and both the `\r\n` and the `\n` endings are
// accepted.
TEST_F(PlanZooms, DamagedLinesAreSkippedAndTheRestCounts) {
  add_recording(20,
                "{\"t\":1,\"x\":0.9,\"y\":0.9,\"c\":\"arrow\"}\n"
                "{\"t\":4.9,\"x\":1.2,\"y\":0.4,\"down\":\"left\"}\n"  // outside the picture
                "garbage\r\n"
                "{\"t\":5,\"x\":0.3,\"y\":0.4,\"down\":\"left\"}\r\n"
                "{\"t\":0.5,\"x\":0.8,\"y\":0.8,\"down\":\"left\"}\n"  // back in time
                "{\"t\":5.05,\"x\":0.3,\"y\":0.4,\"up\":\"left\"}\n");
  auto suggestion = plan();
  EXPECT_TRUE(suggestion.has_track);
  expect_zooms(suggestion.zooms, {{4.4, 6.2, 0.1, 0.2, 0.4}});
}

// The first sample, at 1000000, is far past the 30 s length, so its time is taken off every sample
// and the press at 1000005 lands on 5.
TEST_F(PlanZooms, ATrackWhoseClockStartedLongBeforeIsMovedToZero) {
  add_recording(30,
                "{\"t\":1000000,\"x\":0.9,\"y\":0.9}\n"
                "{\"t\":1000005,\"x\":0.3,\"y\":0.4,\"down\":\"left\"}\n"
                "{\"t\":1000005.05,\"x\":0.3,\"y\":0.4,\"up\":\"left\"}\n");
  expect_zooms(plan().zooms, {{4.4, 6.2, 0.1, 0.2, 0.4}});
}

TEST_F(PlanZooms, ATrackStartingWithinASecondIsNotMoved) {
  // 0.8 s is not past max(0.5, 1.0): the click stays at 0.8, past the end of the recording.
  add_recording(0.5, "{\"t\":0.8,\"x\":0.3,\"y\":0.4,\"down\":\"left\"}\n");
  auto suggestion = plan();
  // `has_track` tells that the track could be read, not that it gave any zoom.
  EXPECT_TRUE(suggestion.has_track);
  EXPECT_TRUE(suggestion.zooms.empty());
}

TEST_F(PlanZooms, NoTrackOrAnUnreadableOneGivesNoTrack) {
  add_recording(20, std::nullopt);
  auto none = plan();
  EXPECT_FALSE(none.has_track);
  EXPECT_TRUE(none.zooms.empty());

  t.sql("UPDATE recordings SET cursor_track_path = '" + (files / "deleted.jsonl").string() + "'");
  // Started after the first plan, so it holds only what the unreadable file logs.
  testing::LogCapture log;
  auto gone = plan();
  EXPECT_FALSE(gone.has_track);
  EXPECT_EQ(log.messages_of("kovane_capture_lib::motion"),
            std::vector<std::string>{"cursor track unreadable for rec-1: Internal"});

  // Called directly because `plan()` would report the error as a failure. An unknown recording is
  // an error, while a missing track is an empty suggestion.
  auto unknown = plan_zooms(*t.core, "nobody");
  ASSERT_FALSE(unknown);
  EXPECT_EQ(unknown.error().code, AppErrorCode::NotFound);
}

TEST_F(PlanZooms, TheSuggestionIsWrittenForTheEditor) {
  add_recording(20, "{\"t\":5,\"x\":0.5,\"y\":0.5,\"down\":\"left\"}\n");
  // The text must match exactly, key order included, so a rounding tail such as
  // 0.30000000000000004 would fail. The track has a press and no release, which is enough for a
  // zoom.
  EXPECT_EQ(serialize_zoom_suggestion(plan()),
            R"({"has_track":true,"zooms":[{"start":4.4,"end":6.2,"rect":{"x":0.3,"y":0.3,"width":0.4,"height":0.4},)"
            R"("easing":"smooth"}]})");
  EXPECT_EQ(serialize_zoom_suggestion({}), R"({"has_track":false,"zooms":[]})");
}

}  // namespace
}  // namespace kovane::motion
