/*
 * Checks how the core reacts to named events with a JSON payload from the native side. A test
 * prepares a fresh TestCore, sends an event through dispatch, and then reads the effects from the
 * fake host (emitted events, navigations, tray updates), the recorder snapshot, the fake native
 * side's calls or the captured log. Capture metrics get the most attention: who may receive them,
 * how the bitrate and storage level are derived, and which payloads are refused. Tray updates must
 * be settled before they are read, while emitted events can be read as soon as dispatch returns.
 */
#include "core/native_event_loop.h"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "core/events.h"
#include "host/core/test_core.h"
#include "host/database/log_capture.h"

namespace kovane {
namespace {

using actions::Action;
using nlohmann::json;
using recorder::RecorderState;

void dispatch(const testing::TestCore& t, std::string event, json data) {
  dispatch_native_event(t.core, native::NativeEvent{std::move(event), std::move(data)});
}

TEST(NativeActionNames, MapExactlyPerColumn) {
  // An empty optional means the name is not an action in that column. The panel and the toolbar
  // are looked up separately, so a name valid in one may be refused by the other.
  struct Case {
    const char* text;
    std::optional<Action> panel;
    std::optional<Action> toolbar;
  };
  // Two names lead to Action::Screenshot, but each in one column only: screenshot_display for the
  // panel and screenshot for the toolbar. The last entries pin exact matching: a capital letter or
  // a trailing blank makes the name unknown.
  const Case cases[] = {
      {"record_display", Action::QuickRecord, {}},
      {"record_window", Action::RecordWindow, {}},
      {"record_area", Action::RecordArea, {}},
      {"pause", Action::Pause, Action::Pause},
      {"resume", Action::Resume, Action::Resume},
      {"stop", Action::Stop, Action::Stop},
      {"screenshot_display", Action::Screenshot, {}},
      {"screenshot", {}, Action::Screenshot},
      {"screenshot_area", Action::ScreenshotArea, {}},
      {"screenshot_scroll", Action::ScreenshotScroll, {}},
      {"scroll_done", Action::ScrollDone, {}},
      {"scroll_cancel", Action::ScrollCancel, {}},
      {"screenshot_window", Action::ScreenshotWindow, {}},
      {"toggle_microphone", Action::ToggleMicrophone, Action::ToggleMicrophone},
      {"toggle_system_audio", Action::ToggleSystemAudio, {}},
      {"toggle_camera", Action::ToggleCamera, Action::ToggleCamera},
      {"toggle_drawing", Action::ToggleDrawing, {}},
      {"cycle_screenshot_timer", Action::CycleScreenshotTimer, {}},
      {"settings", Action::OpenSettings, {}},
      {"close", Action::CloseCapturePanel, {}},
      {"pick_colour", {}, {}},
      {"Pause", {}, {}},
      {"Stop", {}, {}},
      {"stop ", {}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(actions::action_for_dock_name(c.text), c.panel);
    EXPECT_EQ(toolbar_action(c.text), c.toolbar);
  }
}

TEST(NativeActionEvents, UnreadableOrUnknownActionsAreLoggedAndDropped) {
  testing::TestCore t;
  testing::LogCapture logs;
  struct Case {
    const char* event;
    json data;
    const char* target;
    const char* line;  // null: nothing logged
  };
  // The expected text is a prefix, so entries ending in a colon and a blank leave the parser's own
  // wording open. The last entry differs from the unknown panel action: a name the toolbar does
  // not know is dropped without a log line.
  const Case cases[] = {
      {"panel_action", json("close"), "kovane_capture_lib::core", "bad panel_action event: "},
      {"panel_action", json::object(), "kovane_capture_lib::core", "bad panel_action event: missing field `action`"},
      {"panel_action", json{{"action", 3}}, "kovane_capture_lib::core", "bad panel_action event: "},
      {"panel_action", json{{"action", "pick_colour"}}, "kovane_capture_lib::platform::actions",
       "unknown capture dock action `pick_colour`"},
      {"toolbar_action", json(nullptr), "kovane_capture_lib::core", "bad toolbar_action event: "},
      {"toolbar_action", json{{"action", "toggle_drawing"}}, nullptr, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.data.dump());
    // The capture is shared by the whole loop, so it is emptied to make the count below belong to
    // this case alone.
    logs.clear();
    dispatch(t, c.event, c.data);
    const auto lines = logs.lines();
    if (!c.line) {
      EXPECT_TRUE(lines.empty());
      continue;
    }
    // This must be an ASSERT, because the next checks index the first line and would read past the
    // end of an empty list.
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].target, c.target);
    EXPECT_EQ(lines[0].level, spdlog::level::warn);
    EXPECT_TRUE(lines[0].message.starts_with(c.line)) << lines[0].message;
  }
  // Checked once after the loop: not one of the events above may have reached the native side.
  EXPECT_TRUE(t.native->calls().empty());
}

// Builds a complete metrics payload without the two optional sound levels. Frame counts and fps
// are fixed, since the tests vary only the session, the time and the bytes unless they edit the
// result.
json metrics_event(std::string session, double elapsed, std::uint64_t bytes) {
  return json{{"session_id", session}, {"elapsed_seconds", elapsed}, {"frames_written", 30}, {"frames_dropped", 0},
              {"fps", 30.0},           {"bytes_written", bytes}};
}

TEST(CaptureMetrics, BitrateIsMeasuredFromTheLastSampleHalfASecondBack) {
  testing::TestCore t;
  t.start_session("A");
  // While the free space cannot be read, the disk guard's last figures are kept as they were.
  t.core->recorder->free_space_probe = []() -> AppResult<std::uint64_t> {
    return std::unexpected(AppError::make(AppErrorCode::Io, "unreadable"));
  };
  // These figures stand for what the disk guard found earlier. With the probe failing, 999 and
  // "low" must come through in each step's payload, which shows that a new metrics event does not
  // reset them.
  t.core->recorder->with_session([](recorder::Session& s) {
    s.metrics = recorder::RecorderMetrics{.available_bytes = 999, .storage_level = recorder::StorageLevel::Low};
  });
  struct Step {
    double elapsed;
    std::uint64_t bytes;
    std::uint64_t bitrate;
  };
  // Bitrate is the growth in bytes times 8, divided by the seconds since the sample. From 1.0 to
  // 2.0 that is 1,000,000 * 8 / 1.0 = 8,000,000. At 2.3 only 0.3 s have passed, so the old value
  // stands. From 3.0 to 3.5 it is 250,000 * 8 / 0.5 = 4,000,000, which needs the shrunken file at
  // 3.0 to have become the new sample.
  const Step steps[] = {
      {1.0, 500000, 0},         // first event: only the sample
      {2.0, 1500000, 8000000},  // one second, a million bytes
      {2.3, 1900000, 8000000},  // too close to the sample: unchanged
      {3.0, 1000000, 0},        // the file shrank: 0, and a new sample
      {3.5, 1250000, 4000000},  // exactly half a second counts
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.elapsed);
    // Events pile up in the host over the loop, so the count is taken first and must grow by
    // exactly one, even in the step where the bitrate is left unchanged.
    const auto emitted_before = t.host->events_named("recorder://metrics").size();
    dispatch(t, "capture_metrics", metrics_event("A", step.elapsed, step.bytes));
    const auto events = t.host->events_named("recorder://metrics");
    ASSERT_EQ(events.size(), emitted_before + 1);
    const json& payload = events.back().payload;
    EXPECT_EQ(payload["bitrate"], step.bitrate);
    EXPECT_EQ(payload["bytes_written"], step.bytes);
    EXPECT_EQ(payload["available_bytes"], 999);
    EXPECT_EQ(payload["storage_level"], "low");
    EXPECT_TRUE(payload["microphone_level_db"].is_null());
    // The stored session state has to agree with what was sent to the page, as later snapshots are
    // read from it.
    const auto snapshot = recorder_snapshot(*t.core);
    EXPECT_EQ(snapshot.elapsed_seconds, step.elapsed);
    EXPECT_EQ(snapshot.metrics->bitrate, step.bitrate);
    // The tray is updated apart from the dispatch, so the list may only be read once pending
    // updates have settled.
    settle_tray_updates();
    EXPECT_EQ(t.host->tray_updates.back().elapsed_seconds, step.elapsed);
  }
  EXPECT_EQ(t.host->tray_updates.size(), std::size(steps));
}

// A disk that fills between two of the guard's ticks shows in the next event, with its level at
// the session's rate.
TEST(CaptureMetrics, TheFreeSpaceIsReadAgainForEveryEvent) {
  testing::TestCore t;
  t.start_session("A");
  t.core->recorder->with_session([](recorder::Session& s) {
    s.estimate = recorder::RecordingEstimate{};
    // This rate turns free bytes into recording time: fifteen minutes at 100,000,000 bytes a
    // minute are 1,500,000,000 bytes.
    s.estimate->bytes_per_minute = 100'000'000;
    // A stale "low" reading to start from. The first step expects "ok", which fails if the event
    // merely repeats the stored level.
    s.metrics = recorder::RecorderMetrics{.available_bytes = 729'804'800, .storage_level = recorder::StorageLevel::Low};
  });
  std::uint64_t free = 0;
  // The probe holds a reference to the local variable, so an assignment in the loop changes what
  // the next event reads.
  t.core->recorder->free_space_probe = [&free]() -> AppResult<std::uint64_t> { return free; };
  struct Step {
    std::uint64_t free;
    const char* level;
  };
  // 1,400,000,000 bytes last 14 minutes at this rate, hence "low", while 6,000,000,000 last an
  // hour and give "ok". The last step shows that the level also recovers after "critical", and the
  // zero that a full disk is a valid reading and not a failed one.
  const Step steps[] = {
      {20'000'000'000, "ok"},    {1'400'000'000, "low"},  // below fifteen minutes of recording
      {150'000'000, "critical"},                          // below the floor
      {0, "critical"},           {6'000'000'000, "ok"},   // room made again
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.free);
    free = step.free;
    // Time and bytes are the same in each step, so only the free space can account for a change of
    // level.
    dispatch(t, "capture_metrics", metrics_event("A", 1.0, 100));
    const json payload = t.host->events_named("recorder://metrics").back().payload;
    EXPECT_EQ(payload["available_bytes"], step.free);
    EXPECT_EQ(payload["storage_level"], step.level);
    EXPECT_EQ(recorder_snapshot(*t.core).metrics->available_bytes, step.free);
  }
}

TEST(CaptureMetrics, OnlyTheLiveRecordingOrPausedSessionIsUpdated) {
  struct Case {
    const char* name;
    std::optional<std::string> session;
    RecorderState state;
    bool accepted;
  };
  // The event below names session "A" in each case. It is accepted only if that is the session's
  // id and the state is Recording or Paused; either condition alone is not enough.
  const Case cases[] = {
      {"recording", "A", RecorderState::Recording, true},
      {"paused", "A", RecorderState::Paused, true},
      {"another session", "B", RecorderState::Recording, false},
      {"stopping", "A", RecorderState::Stopping, false},
      {"preparing", "A", RecorderState::Preparing, false},
      {"no session", std::nullopt, RecorderState::Recording, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A new core for each case, so metrics accepted in one cannot be mistaken for an update in the
    // next.
    testing::TestCore t;
    // State and id are written directly instead of through start_session, which allows pairs such
    // as Recording without any session id.
    t.core->recorder->with_session([&](recorder::Session& s) {
      s.state = c.state;
      s.session_id = c.session;
    });
    dispatch(t, "capture_metrics", metrics_event("A", 4.0, 100));
    EXPECT_EQ(t.host->events_named("recorder://metrics").size(), c.accepted ? 1u : 0u);
    settle_tray_updates();
    EXPECT_EQ(t.host->tray_updates.size(), c.accepted ? 1u : 0u);
    // A refused event must leave no trace in the state either: no metrics, and the elapsed time
    // still at zero.
    const auto snapshot = recorder_snapshot(*t.core);
    EXPECT_EQ(snapshot.metrics.has_value(), c.accepted);
    EXPECT_EQ(snapshot.elapsed_seconds, c.accepted ? 4.0 : 0.0);
  }
}

TEST(CaptureMetrics, ReadingRules) {
  struct Case {
    const char* name;
    json data;
    bool readable;
  };
  // Both helpers start from a payload that is readable as it stands and change a single key, so a
  // refusal can only come from that key.
  auto without = [](const char* key) {
    json data = metrics_event("A", 1, 1);
    data.erase(key);
    return data;
  };
  auto with = [](const char* key, json value) {
    json data = metrics_event("A", 1, 1);
    data[key] = std::move(value);
    return data;
  };
  // A sound level may be missing or null, but a required field may not be missing. Whole numbers
  // are fine where a fraction is expected, not the other way round. 18446744073709551616 is 2 to
  // the power of 64, one more than an unsigned 64-bit integer holds; the JSON library parses it as
  // a floating-point number, so it is no valid byte count.
  const Case cases[] = {
      {"complete", metrics_event("A", 1, 1), true},
      {"levels given", with("microphone_level_db", -20.5), true},
      {"level null", with("system_audio_level_db", nullptr), true},
      {"unknown keys skipped", with("extra", "x"), true},
      {"integer elapsed", with("elapsed_seconds", 2), true},
      {"no fps", without("fps"), false},
      {"no session", without("session_id"), false},
      {"fps as text", with("fps", "30"), false},
      {"negative frames", with("frames_written", -1), false},
      {"fractional bytes", with("bytes_written", 1.5), false},
      {"bytes past 64 bits", with("bytes_written", json::parse("18446744073709551616")), false},
      {"level as text", with("microphone_level_db", "loud"), false},
      {"not an object", json::array({1, 2}), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testing::TestCore t;
    testing::LogCapture logs;
    t.start_session("A");
    dispatch(t, "capture_metrics", c.data);
    EXPECT_EQ(t.host->events_named("recorder://metrics").size(), c.readable ? 1u : 0u);
    const auto warnings = logs.messages_of("kovane_capture_lib::core");
    if (c.readable) {
      EXPECT_TRUE(warnings.empty());
    } else {
      // An unreadable payload gives one warning that names the event; the number of the warnings
      // is asserted before the first is indexed.
      ASSERT_EQ(warnings.size(), 1u);
      EXPECT_TRUE(warnings[0].starts_with("bad capture_metrics event: ")) << warnings[0];
    }
  }
}

TEST(CaptureMetrics, LevelsReachThePage) {
  testing::TestCore t;
  t.start_session("A");
  json data = metrics_event("A", 1, 1);
  data["microphone_level_db"] = -20.5;
  dispatch(t, "capture_metrics", data);
  // A given level arrives unchanged, and the one left out is sent as an explicit null, so the page
  // finds both keys.
  const auto payload = t.host->events_named("recorder://metrics").at(0).payload;
  EXPECT_EQ(payload["microphone_level_db"], -20.5);
  EXPECT_TRUE(payload["system_audio_level_db"].is_null());
}

TEST(TranscriptionProgress, ForwardsKnownJobsWithTheProgressLimited) {
  testing::TestCore t;
  // The map leads from job id to recording id. The page is told the recording id, so progress for
  // a job that is not in the map cannot be forwarded.
  t.core->transcriptions->jobs["job-1"] = "rec-1";
  struct Case {
    json data;
    std::optional<json> progress;  // none: nothing emitted
  };
  // Progress is held between 0 and 1: 1.7 becomes 1.0 and -0.2 becomes 0.0. An unknown job, a
  // missing progress and a job id that is not text emit nothing.
  const Case cases[] = {
      {json{{"job_id", "job-1"}, {"progress", 0.25}}, json(0.25)},
      {json{{"job_id", "job-1"}, {"progress", 1.7}}, json(1.0)},
      {json{{"job_id", "job-1"}, {"progress", -0.2}}, json(0.0)},
      {json{{"job_id", "job-1"}, {"progress", 1}}, json(1.0)},
      {json{{"job_id", "job-2"}, {"progress", 0.5}}, std::nullopt},
      {json{{"job_id", "job-1"}}, std::nullopt},
      {json{{"job_id", 1}, {"progress", 0.5}}, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.data.dump());
    t.host->emitted.clear();
    dispatch(t, "transcription_progress", c.data);
    const auto events = t.host->events_named("transcription://progress");
    if (!c.progress) {
      EXPECT_TRUE(events.empty());
      continue;
    }
    ASSERT_EQ(events.size(), 1u);
    // The extra parentheses keep the macro from splitting its argument at the commas inside the
    // braces.
    EXPECT_EQ(events[0].payload, (json{{"recording_id", "rec-1"}, {"progress", *c.progress}}));
  }
}

TEST(OtherNativeEvents, LevelsPreviewsAndUnknownNames) {
  testing::TestCore t;
  // The payload has a key of no known meaning, to show that microphone levels are passed on whole
  // and not rebuilt from known fields.
  const json level{{"level_db", -30.0}, {"peak", 0.1}, {"anything", {1, 2}}};
  dispatch(t, "microphone_level", level);
  ASSERT_EQ(t.host->emitted.size(), 1u);
  EXPECT_EQ(t.host->emitted[0].event, "audio://level");
  EXPECT_EQ(t.host->emitted[0].payload, level);

  dispatch(t, "capture_preview_opened", json{{"screenshot_id", "abc"}});
  // The key is wrong here, so this event must not navigate; the single navigation counted below
  // belongs to the event before it.
  dispatch(t, "capture_preview_opened", json{{"screenshot", "abc"}});
  ASSERT_EQ(t.host->navigations.size(), 1u);
  EXPECT_EQ(t.host->navigations[0], "/screenshots/abc/edit");

  t.start_session("A");
  // Event names are case-sensitive: despite a live session and a valid payload, the capital letter
  // makes this one unknown.
  dispatch(t, "Capture_metrics", metrics_event("A", 1, 1));
  dispatch(t, "capture_interrupted", json{{"session_id", "A"}, {"code", "Internal"}, {"message", nullptr}});
  // The one event is still the audio level from the start, so neither of the two dispatches above
  // emitted anything.
  EXPECT_EQ(t.host->emitted.size(), 1u);
  EXPECT_FALSE(recorder_snapshot(*t.core).metrics);
  EXPECT_TRUE(t.native->calls().empty());
}

}  // namespace
}  // namespace kovane
