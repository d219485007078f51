// The web process's sound clock fix on a real pulse sink, on the tests' sound server: a pipeline that
// rests loaded before it plays, as a page's media element does, must start its clock when it plays.

#include <gst/gst.h>

#include <algorithm>
#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "shell/gstreamer/names.h"
#include "support/build_paths.h"

namespace kovane::shell {
namespace {

constexpr gint64 kRestUs = 3 * G_USEC_PER_SEC;
// Far more than a start takes anywhere; only keeps a stuck clock from holding the run.
constexpr gint64 kGiveUpUs = 60 * G_USEC_PER_SEC;

// Our plugin loaded and its tracer made, as GST_TRACERS makes it in the web process.
bool load_sound_clock() {
  static const bool loaded = [] {
    gst_init(nullptr, nullptr);
    GError* error = nullptr;
    GstPlugin* plugin = gst_plugin_load_file(test_paths::media_plugin(), &error);
    if (!plugin) {
      ADD_FAILURE() << "the plugin did not load: " << (error ? error->message : "?");
      g_clear_error(&error);
      return false;
    }
    gst_object_unref(plugin);
    GstPluginFeature* feature =
        gst_registry_find_feature(gst_registry_get(), gstreamer::kSoundClockTracer, GST_TYPE_TRACER_FACTORY);
    if (!feature) return false;
    const GType type = gst_tracer_factory_get_tracer_type(GST_TRACER_FACTORY(feature));
    gst_object_unref(feature);
    // Kept for the life of the test program, as a tracer lives as long as its process.
    return g_object_new(type, nullptr) != nullptr;
  }();
  return loaded;
}

struct Pipeline {
  GstElement* element = nullptr;
  Pipeline() : element(gst_parse_launch("audiotestsrc ! audioconvert ! pulsesink name=sink", nullptr)) {}
  ~Pipeline() {
    if (!element) return;
    gst_element_set_state(element, GST_STATE_NULL);
    gst_object_unref(element);
  }
  bool set(GstState state) {
    if (gst_element_set_state(element, state) == GST_STATE_CHANGE_FAILURE) return false;
    return gst_element_get_state(element, nullptr, nullptr, GST_CLOCK_TIME_NONE) != GST_STATE_CHANGE_FAILURE;
  }
  GstClockTime running_time() {
    GstClock* clock = gst_element_get_clock(element);
    if (!clock) return 0;
    const GstClockTime now = gst_clock_get_time(clock);
    gst_object_unref(clock);
    const GstClockTime base = gst_element_get_base_time(element);
    return now > base ? now - base : 0;
  }
};

// How the clock went from the moment of Play until it had run half a second, read without pause so
// that any look at a wrong time is seen.
struct Start {
  GstClockTime base_time = 0;
  gint64 lag_us = 0;         // wall time to run half a second, less that half second
  gint64 most_ahead_us = 0;  // how far the running time ever ran ahead of the wall time since Play
  bool ran = false;
};

Start play_and_watch(Pipeline& pipeline, GstClockTime from) {
  Start start;
  const gint64 pressed = g_get_monotonic_time();
  if (gst_element_set_state(pipeline.element, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) return start;
  while (g_get_monotonic_time() - pressed < kGiveUpUs) {
    const GstClockTime running = pipeline.running_time();
    const gint64 wall = g_get_monotonic_time() - pressed;
    const gint64 ran = running > from ? static_cast<gint64>((running - from) / GST_USECOND) : 0;
    start.most_ahead_us = std::max(start.most_ahead_us, ran - wall);
    if (ran >= G_USEC_PER_SEC / 2) {
      start.lag_us = wall - G_USEC_PER_SEC / 2;
      start.ran = true;
      break;
    }
    g_usleep(500);
  }
  start.base_time = gst_element_get_base_time(pipeline.element);
  return start;
}

class SoundClockTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!std::getenv("KOVANE_TEST_SINK")) GTEST_SKIP() << "needs the test script's sound server";
    ASSERT_TRUE(load_sound_clock());
    GstElementFactory* pulse = gst_element_factory_find("pulsesink");
    if (!pulse) GTEST_SKIP() << "needs GStreamer's pulse sink";
    gst_object_unref(pulse);
  }
};

TEST_F(SoundClockTest, AStreamLoadedLongBeforeItPlaysStartsItsClockAtPlay) {
  struct Case {
    const char* name;
    bool seek_first;  // a seek while loaded, as the start time of a recording's page makes one
  };
  for (const Case c : {Case{"loaded and rested", false}, Case{"sought while loaded, then rested", true}}) {
    SCOPED_TRACE(c.name);
    Pipeline pipeline;
    ASSERT_NE(pipeline.element, nullptr);
    ASSERT_TRUE(pipeline.set(GST_STATE_PAUSED));
    if (c.seek_first) {
      ASSERT_TRUE(gst_element_seek_simple(pipeline.element, GST_FORMAT_TIME, GST_SEEK_FLAG_FLUSH, 5 * GST_SECOND));
      ASSERT_TRUE(pipeline.set(GST_STATE_PAUSED));
    }
    g_usleep(kRestUs);
    const Start start = play_and_watch(pipeline, 0);
    ASSERT_TRUE(start.ran) << "the clock never ran";
    // The rest must not be counted: not in the base time, not as a wait, not as a jump ahead.
    EXPECT_LT(start.base_time, static_cast<GstClockTime>(kRestUs / 2) * GST_USECOND);
    EXPECT_LT(start.lag_us, kRestUs / 2);
    EXPECT_LT(start.most_ahead_us, kRestUs / 2);
  }
}

TEST_F(SoundClockTest, APausedStreamResumesWhereItStood) {
  Pipeline pipeline;
  ASSERT_NE(pipeline.element, nullptr);
  ASSERT_TRUE(pipeline.set(GST_STATE_PAUSED));
  ASSERT_TRUE(play_and_watch(pipeline, 0).ran);
  ASSERT_TRUE(pipeline.set(GST_STATE_PAUSED));
  const GstClockTime stood = pipeline.running_time();
  g_usleep(kRestUs);
  const Start resumed = play_and_watch(pipeline, stood);
  ASSERT_TRUE(resumed.ran) << "the clock never ran again";
  EXPECT_LT(resumed.lag_us, kRestUs / 2);
  EXPECT_LT(resumed.most_ahead_us, kRestUs / 2);
}

}  // namespace
}  // namespace kovane::shell
