/*
 * Records from a sound server through PulseAudio's asynchronous API and hands the sound on in
 * blocks. start builds a main loop, a context and a stream in that order, blocking in waitUntil
 * until the state callbacks report the context and then the stream settled; stop takes them down
 * in reverse. Once started, the loop's thread drives the work: onReadable drains the stream,
 * stamps each block through the clock and passes it on. running_ decides where a failure goes:
 * start returns those that come before it is set, and the stop handler gets a later loss.
 */
#include "platform/pulse/PulseRecorder.h"

#include <pulse/context.h>
#include <pulse/error.h>
#include <pulse/stream.h>
#include <pulse/thread-mainloop.h>
#include <pulse/timeval.h>

#include <atomic>

#include "platform/pulse/BlockClock.h"
#include "platform/pulse/PulseConnect.h"

namespace kovane::native::pulse {
namespace {

using capture::SourceStop;

// Everything below runs either under the main loop's lock (start, stop) or on its thread
// (callbacks), so the fields need no lock of their own.
class Recorder final : public capture::AudioSource {
 public:
  explicit Recorder(RecorderSettings settings) : settings_(std::move(settings)) {}
  ~Recorder() override { stop(); }

  NativeStatus start(BlockHandler onBlock, StopHandler onStop) override {
    onBlock_ = std::move(onBlock);
    onStop_ = std::move(onStop);
    loop_ = pa_threaded_mainloop_new();
    if (loop_ == nullptr) return fail(ErrorCode::audioInitializationFailed, kNoSoundServer);
    context_ = pa_context_new(pa_threaded_mainloop_get_api(loop_), "kovane capture");
    if (context_ == nullptr) return failStart(kNoSoundServer);
    pa_context_set_state_callback(context_, &Recorder::onContextState, this);
    if (connectContext(context_) < 0) return failStart(kNoSoundServer);
    if (pa_threaded_mainloop_start(loop_) < 0) return failStart(kNoSoundServer);

    // From here the loop's thread is running, so the context may be touched only under the lock;
    // waitUntil also needs it held, because waiting releases it for the callbacks.
    pa_threaded_mainloop_lock(loop_);
    const bool settled = waitUntil([&] {
      const auto state = pa_context_get_state(context_);
      return state == PA_CONTEXT_READY || !PA_CONTEXT_IS_GOOD(state);
    });
    if (!settled || pa_context_get_state(context_) != PA_CONTEXT_READY) {
      // Unlock first: failStart calls stop, which waits for the loop's thread to end, and that
      // thread needs the lock to get there.
      pa_threaded_mainloop_unlock(loop_);
      return failStart(kNoSoundServer);
    }
    const pa_sample_spec spec{PA_SAMPLE_FLOAT32LE, 48000, 2};
    stream_ = pa_stream_new(context_, settings_.streamName.c_str(), &spec, nullptr);
    if (stream_ == nullptr) {
      // The error is read while the context still exists; failStart releases it.
      const std::string why = pa_strerror(pa_context_errno(context_));
      pa_threaded_mainloop_unlock(loop_);
      return failStart("the recording stream could not be made: " + why);
    }
    pa_stream_set_state_callback(stream_, &Recorder::onStreamState, this);
    pa_stream_set_read_callback(stream_, &Recorder::onReadable, this);
    pa_buffer_attr attributes{};
    attributes.maxlength = static_cast<std::uint32_t>(-1);
    // 20 ms is 960 frames of 8 bytes, so fragments of 7680 bytes.
    attributes.fragsize = static_cast<std::uint32_t>(pa_usec_to_bytes(20'000, &spec));
    // The two timing flags keep a latency estimate on this side, which timeOf can read for each
    // block without a round trip to the server.
    auto flags = static_cast<pa_stream_flags_t>(PA_STREAM_ADJUST_LATENCY | PA_STREAM_AUTO_TIMING_UPDATE |
                                                PA_STREAM_INTERPOLATE_TIMING);
    if (settings_.pinned) flags = static_cast<pa_stream_flags_t>(flags | PA_STREAM_DONT_MOVE);
    const char* device = settings_.source.empty() ? nullptr : settings_.source.c_str();
    if (pa_stream_connect_record(stream_, device, &attributes, flags) < 0) {
      const std::string why = pa_strerror(pa_context_errno(context_));
      pa_threaded_mainloop_unlock(loop_);
      return failStart("the recording stream could not start: " + why);
    }
    const bool ready = waitUntil([&] {
      const auto state = pa_stream_get_state(stream_);
      return state == PA_STREAM_READY || !PA_STREAM_IS_GOOD(state);
    });
    if (!ready || pa_stream_get_state(stream_) != PA_STREAM_READY) {
      // After a timeout the context need not hold any error, so the reason is given in words
      // instead.
      const std::string why =
          ready ? pa_strerror(pa_context_errno(context_)) : "the sound server did not answer in time";
      pa_threaded_mainloop_unlock(loop_);
      return failStart("the recording stream could not start: " + why);
    }
    // Set under the lock, so no callback runs between the check above and this line. Sound that
    // arrived earlier was dropped by onReadable.
    running_ = true;
    pa_threaded_mainloop_unlock(loop_);
    return {};
  }

  void stop() override {
    // A null loop means never started, failed or already stopped, so stop can be repeated, as the
    // destructor does.
    if (loop_ == nullptr) return;
    pa_threaded_mainloop_lock(loop_);
    running_ = false;
    if (stream_ != nullptr) {
      // Callbacks go before the disconnect, whose own state change would otherwise call back into
      // this object.
      pa_stream_set_read_callback(stream_, nullptr, nullptr);
      pa_stream_set_state_callback(stream_, nullptr, nullptr);
      pa_stream_disconnect(stream_);
      pa_stream_unref(stream_);
      stream_ = nullptr;
    }
    if (context_ != nullptr) {
      pa_context_set_state_callback(context_, nullptr, nullptr);
      pa_context_disconnect(context_);
      pa_context_unref(context_);
      context_ = nullptr;
    }
    pa_threaded_mainloop_unlock(loop_);
    // This joins the loop's thread, so the lock must be free by now. The block and stop handlers
    // run on that thread and therefore must not call stop.
    pa_threaded_mainloop_stop(loop_);
    pa_threaded_mainloop_free(loop_);
    loop_ = nullptr;
  }

 private:
  // Waits, with the main loop's lock held, until `settled` says so; false after 5 seconds: a server
  // that hangs must not hang the recording's start. The state callbacks wake it, and so does a
  // timer at the deadline, so it returns the moment the server answers.
  template <class Settled>
  bool waitUntil(Settled settled) {
    bool late = false;
    pa_mainloop_api* api = pa_threaded_mainloop_get_api(loop_);
    timeval at{};
    pa_timeval_add(pa_gettimeofday(&at), 5 * PA_USEC_PER_SEC);
    struct Deadline {
      pa_threaded_mainloop* loop;
      bool* late;
    } deadline{loop_, &late};
    pa_time_event* timer = api->time_new(
        api, &at,
        [](pa_mainloop_api*, pa_time_event*, const timeval*, void* data) {
          auto* d = static_cast<Deadline*>(data);
          *d->late = true;
          pa_threaded_mainloop_signal(d->loop, 0);
        },
        &deadline);
    while (!settled() && !late) pa_threaded_mainloop_wait(loop_);
    // The timer points at locals of this call and must be gone before they are.
    api->time_free(timer);
    // Asked once more, so an answer that arrives together with the deadline still counts.
    return settled();
  }

  std::unexpected<NativeError> failStart(const std::string& why) {
    stop();
    return std::unexpected(NativeError(ErrorCode::audioInitializationFailed, why));
  }

  static void onContextState(pa_context* context, void* self) {
    auto* recorder = static_cast<Recorder*>(self);
    const auto state = pa_context_get_state(context);
    if (recorder->running_ && !PA_CONTEXT_IS_GOOD(state)) {
      recorder->ended({SourceStop::Kind::other, "the sound server went away"});
    }
    pa_threaded_mainloop_signal(recorder->loop_, 0);
  }

  static void onStreamState(pa_stream* stream, void* self) {
    auto* recorder = static_cast<Recorder*>(self);
    const auto state = pa_stream_get_state(stream);
    if (recorder->running_ && !PA_STREAM_IS_GOOD(state)) {
      recorder->ended({SourceStop::Kind::other, "the sound source went away"});
    }
    pa_threaded_mainloop_signal(recorder->loop_, 0);
  }

  void ended(const SourceStop& stop) {
    // Cleared before the handler is called: losing the server can fail both the stream and the
    // context, and the second callback must not report again.
    running_ = false;
    if (onStop_) onStop_(stop);
  }

  static void onReadable(pa_stream* stream, std::size_t, void* self) {
    auto* recorder = static_cast<Recorder*>(self);
    while (pa_stream_readable_size(stream) > 0) {
      const void* data = nullptr;
      std::size_t bytes = 0;
      if (pa_stream_peek(stream, &data, &bytes) < 0) return;
      if (bytes == 0) return;
      // A hole in the recording has a size but no data. It yields no block, yet it must still be
      // dropped, or the next peek would return it again.
      if (data != nullptr && recorder->running_) {
        capture::AudioBlock block;
        // The samples lie in the stream's own buffer and are valid only until the drop below, so a
        // handler must copy what it wants to keep.
        block.samples = static_cast<const float*>(data);
        block.frames = static_cast<int>(bytes / (2 * sizeof(float)));
        block.time = recorder->timeOf(stream, block.frames);
        recorder->onBlock_(block);
      }
      pa_stream_drop(stream);
    }
  }

  // When the block at the read index was heard, counted from the stream's first block (BlockClock),
  // with the server's reading of its age where the server has answered.
  capture::HostTime timeOf(pa_stream* stream, int frames) {
    pa_usec_t latency = 0;
    int negative = 0;
    const capture::HostTime now = capture::hostNow();
    std::optional<capture::HostTime> read;
    if (pa_stream_get_latency(stream, &latency, &negative) == 0) {
      const auto age = static_cast<capture::HostTime>(latency) * 1000;
      // Microseconds became nanoseconds above: a latency of 20,000 puts the block 20,000,000
      // before now. A negative latency puts it after now. Without timing data yet, read stays
      // empty.
      read = now + (negative != 0 ? age : -age);
    }
    return clock_.place(read, frames, now);
  }

  const RecorderSettings settings_;
  BlockHandler onBlock_;
  StopHandler onStop_;
  pa_threaded_mainloop* loop_ = nullptr;
  pa_context* context_ = nullptr;
  pa_stream* stream_ = nullptr;
  // True from a completed start until stop or the first loss.
  std::atomic<bool> running_{false};
  BlockClock clock_{48000};
};

}  // namespace

// Makes the object only; the server is not contacted until start.
std::unique_ptr<capture::AudioSource> makeRecorder(const RecorderSettings& settings) {
  return std::make_unique<Recorder>(settings);
}

}  // namespace kovane::native::pulse
