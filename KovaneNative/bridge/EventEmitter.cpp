/*
 * Wraps events in a JSON envelope and hands the text to one host callback, on the thread that
 * emits. The typed overloads turn a record into JSON and pass it to the general emit, which takes
 * the handler under the lock, counts the call as in flight and then calls it with the lock
 * released. setHandler relies on that count to wait for running calls.
 */
#include "bridge/EventEmitter.h"

#include <cmath>
#include <string>

#include <nlohmann/json.hpp>

#include "bridge/Log.h"

namespace kovane::native {
namespace {

// Set while this thread is inside a call of the host's callback.
thread_local int insideHandler = 0;

}  // namespace

EventEmitter& EventEmitter::shared() {
  static EventEmitter* emitter = new EventEmitter();  // never destroyed: events may come until exit
  return *emitter;
}

void EventEmitter::setHandler(Handler handler) {
  std::unique_lock guard(lock_);
  handler_ = handler;
  // Waits out the calls of other threads, so the old handler is no longer running on return.
  // Inside a handler the thread's own call is in the count, and waiting for it would never end.
  if (insideHandler == 0) idle_.wait(guard, [this] { return callsInFlight_ == 0; });
}

void EventEmitter::emit(std::string_view event, const Json& data) {
  Handler handler = nullptr;
  {
    std::lock_guard guard(lock_);
    handler = handler_;
    if (handler == nullptr) return;
    ++callsInFlight_;
  }
  // Lowers the count on each way out, a failed encoding included; a missed decrement would leave
  // setHandler waiting for good.
  struct Done {
    EventEmitter* self;
    ~Done() {
      std::lock_guard guard(self->lock_);
      if (--self->callsInFlight_ == 0) self->idle_.notify_all();
    }
  } done{this};

  Json envelope = Json::object();
  envelope["event"] = std::string(event);
  envelope["data"] = data;
  auto text = encodeJSON(envelope);
  if (!text) {
    Log::bridge().error("Failed to encode event {}", event);
    return;
  }
  ++insideHandler;
  // The text is freed when emit returns, so a handler that needs it later must copy it.
  handler(text->c_str());
  --insideHandler;
}

void EventEmitter::emit(const CapturePanelActionEvent& p) {
  emit("panel_action", toJson(p));
}
void EventEmitter::emit(const CapturePreviewOpenedEvent& p) {
  emit("capture_preview_opened", toJson(p));
}
void EventEmitter::emit(const CaptureInterruptedEvent& p) {
  emit("capture_interrupted", toJson(p));
}

// Taken by value so the numbers can be adjusted before encoding: JSON has no number for NaN or
// infinity.
void EventEmitter::emit(CaptureMetricsEvent p) {
  if (p.microphoneLevelDb) p.microphoneLevelDb = finiteLevelDb(*p.microphoneLevelDb);
  if (p.systemAudioLevelDb) p.systemAudioLevelDb = finiteLevelDb(*p.systemAudioLevelDb);
  if (!std::isfinite(p.fps)) p.fps = 0;
  emit("capture_metrics", toJson(p));
}

void EventEmitter::emit(const ExportProgressEvent& p) {
  emit("export_progress", toJson(p));
}
void EventEmitter::emit(const ExportFinishedEvent& p) {
  emit("export_finished", toJson(p));
}
void EventEmitter::emit(const ExportFailedEvent& p) {
  emit("export_failed", toJson(p));
}

void EventEmitter::emit(MicrophoneLevelEvent p) {
  p.levelDb = finiteLevelDb(p.levelDb);
  p.peakDb = finiteLevelDb(p.peakDb);
  emit("microphone_level", toJson(p));
}

void EventEmitter::emit(const ToolbarActionEvent& p) {
  emit("toolbar_action", toJson(p));
}
void EventEmitter::emit(const TranscriptionProgressEvent& p) {
  emit("transcription_progress", toJson(p));
}

}  // namespace kovane::native
