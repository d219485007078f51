// Lets a media element's sound and picture start the moment it plays, and keeps its clock sane
// after a pause or a seek. The sound sink (pulsesink) is the clock of every media pipeline with
// sound, and it reads its time from the PulseAudio client library, which (16.1, as Debian 12 ships
// it, also in front of PipeWire) gets that time wrong twice:
//
// - A stream that has never played reports the wall time since it was made or corked. A page loads
//   its media paused, so its stream waits corked; when Play comes N seconds later the pipeline takes
//   its base time N seconds ahead, the sink writes the first sound N seconds into its stream, and the
//   clock stands still until the stream's real time catches up: N seconds of frozen picture, clock and
//   sound. Read between the sink starting and the stream uncorking, the same N seconds make the first
//   picture look N seconds late, and the decoder drops twice as many seconds of pictures.
// - Read in the instant after a stream that has played is uncorked again (a resume, or the end of a
//   seek), it answers a time millions of hours ahead, and keeps answering it, since the library never
//   lets a time it has answered go back.
//
// This tracer, named in GST_TRACERS for the web process, watches every new element and gives each
// pulse sink a clock on which no time passes until its stream has been uncorked (nothing asks the
// library before then, as one look at the wrong time would hold the clock there), which then reads
// the library's time, and which counts on with the wall clock from its last good time, while the
// sink runs, once the library has answered a time the stream cannot have reached.
//
// Threads: the element-new hook runs on whichever thread makes the element, before anyone else holds
// it; the clock function runs on any thread that reads the clock, under the clock's own lock.

#include <gst/audio/audio.h>
#include <gst/gst.h>

#include <atomic>

#include "shell/gstreamer/names.h"
#include "shell/gstreamer/plugin_features.h"

namespace {

GST_DEBUG_CATEGORY_STATIC(sound_clock_debug);
#define GST_CAT_DEFAULT sound_clock_debug

struct SoundClock {
  GstTracer parent;
};

struct SoundClockClass {
  GstTracerClass parent_class;
};

GType sound_clock_get_type();
G_DEFINE_TYPE(SoundClock, sound_clock, GST_TYPE_TRACER)

// How far past the time the sound written or the wall clock allow an answer may be: the library's
// own smoothing, and far below what a wrong answer is.
constexpr GstClockTime kSlack = 10 * GST_SECOND;

// The pulse sink's own time function, the same static function for every pulse sink.
std::atomic<GstAudioClockGetTimeFunc> pulse_time{nullptr};

// What one clock knows of its stream, kept on the clock.
struct StreamTime {
  GMutex lock;
  bool played = false;    // the stream has been uncorked
  bool lost = false;      // the library answered a time the stream cannot have reached
  bool running = false;   // the ring buffer ran at the last answer
  GstClockTime last = 0;  // the last time answered, and when (monotonic microseconds)
  gint64 last_wall = 0;

  StreamTime() { g_mutex_init(&lock); }
  ~StreamTime() { g_mutex_clear(&lock); }
};

GQuark stream_time_quark() {
  static const GQuark quark = g_quark_from_static_string("kovane-sound-clock-stream");
  return quark;
}

bool ring_running(GstAudioRingBuffer* ring) {
  return ring && g_atomic_int_get(&ring->state) == GST_AUDIO_RING_BUFFER_STATE_STARTED;
}

// The sound written so far, as a time: all ones while the sink has written nothing since a flush.
GstClockTime written_time(GstAudioBaseSink* sink) {
  GstAudioRingBuffer* ring = sink->ringbuffer;
  const guint64 written = sink->next_sample;
  const gint rate = ring ? GST_AUDIO_INFO_RATE(&ring->spec.info) : 0;
  if (written == G_MAXUINT64 || rate <= 0) return GST_CLOCK_TIME_NONE;
  return gst_util_uint64_scale_int(written, GST_SECOND, rate);
}

// Whether the sink's new stream has been uncorked: pulsesink uncorks it once it has written a whole
// ring buffer of sound, or when it renders the end of the stream.
bool stream_uncorked(GstAudioBaseSink* sink) {
  GstAudioRingBuffer* ring = sink->ringbuffer;
  if (!ring_running(ring)) return false;
  if (g_atomic_int_get(&sink->eos_rendering)) return true;
  const guint64 written = sink->next_sample;
  const gint frame = GST_AUDIO_INFO_BPF(&ring->spec.info);
  if (written == G_MAXUINT64 || frame <= 0) return false;
  return written * static_cast<guint64>(frame) >=
         static_cast<guint64>(ring->spec.segsize) * static_cast<guint64>(ring->spec.segtotal);
}

// The wall clock standing in for a stream whose time the library lost: it counts on from the last
// good time while the ring buffer runs, and holds while it does not.
GstClockTime stand_in_time(StreamTime& state, bool running, gint64 now) {
  if (running && state.running) state.last += static_cast<GstClockTime>(now - state.last_wall) * GST_USECOND;
  state.last_wall = now;
  state.running = running;
  return running ? state.last : GST_CLOCK_TIME_NONE;
}

GstClockTime stream_clock_time(GstClock* clock, gpointer data) {
  auto* state = static_cast<StreamTime*>(g_object_get_qdata(G_OBJECT(clock), stream_time_quark()));
  auto* sink = GST_AUDIO_BASE_SINK(data);
  g_mutex_lock(&state->lock);
  GstClockTime answer = GST_CLOCK_TIME_NONE;
  const gint64 now = g_get_monotonic_time();
  const bool running = ring_running(sink->ringbuffer);
  if (!state->played && stream_uncorked(sink)) state->played = true;
  if (!state->played) {
    // Unknown: the clock keeps its last time.
  } else if (state->lost) {
    answer = stand_in_time(*state, running, now);
  } else if (const GstClockTime time = pulse_time.load()(clock, data); time != GST_CLOCK_TIME_NONE) {
    // Nothing plays faster than the wall clock, and nothing plays before it is written.
    const GstClockTime limit = state->last_wall
                                   ? state->last + static_cast<GstClockTime>(now - state->last_wall) * GST_USECOND
                                   : written_time(sink);
    if (limit == GST_CLOCK_TIME_NONE || time <= limit + kSlack) {
      state->last = time;
      state->last_wall = now;
      state->running = running;
      answer = time;
    } else {
      GST_WARNING_OBJECT(sink,
                         "the sound library answered %" GST_TIME_FORMAT " after %" GST_TIME_FORMAT
                         "; the wall clock stands in for this stream",
                         GST_TIME_ARGS(time), GST_TIME_ARGS(state->last));
      state->lost = true;
      answer = stand_in_time(*state, running, now);
    }
  }
  g_mutex_unlock(&state->lock);
  return answer;
}

void on_element_new(GObject*, GstClockTime, GstElement* element) {
  if (!GST_IS_AUDIO_BASE_SINK(element) || g_strcmp0(G_OBJECT_TYPE_NAME(element), "GstPulseSink") != 0) return;
  GstClock* provided = GST_AUDIO_BASE_SINK(element)->provided_clock;
  if (!provided || !GST_IS_AUDIO_CLOCK(provided)) return;
  GstAudioClock* clock = GST_AUDIO_CLOCK(provided);
  // Only the sink's own time function on the sink itself is the one described above.
  if (clock->user_data != element || !clock->func) return;
  GstAudioClockGetTimeFunc expected = nullptr;
  pulse_time.compare_exchange_strong(expected, clock->func);
  if (clock->func != pulse_time.load()) return;
  g_object_set_qdata_full(G_OBJECT(clock), stream_time_quark(), new StreamTime,
                          [](gpointer state) { delete static_cast<StreamTime*>(state); });
  clock->func = stream_clock_time;
  GST_DEBUG_OBJECT(element, "its clock waits for its stream to play");
}

void sound_clock_class_init(SoundClockClass*) {}

void sound_clock_init(SoundClock* self) {
  gst_tracing_register_hook(GST_TRACER(self), "element-new", G_CALLBACK(on_element_new));
}

}  // namespace

namespace kovane::shell::gstreamer {

gboolean register_sound_clock(GstPlugin* plugin) {
  GST_DEBUG_CATEGORY_INIT(sound_clock_debug, kSoundClockTracer, 0, "kovane capture sound clock");
  return gst_tracer_register(plugin, kSoundClockTracer, sound_clock_get_type());
}

}  // namespace kovane::shell::gstreamer
