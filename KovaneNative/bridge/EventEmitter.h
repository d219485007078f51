#pragma once

// The one holder of the host's event callback. Events are written and delivered on the emitting
// thread, outside the lock; the lock only guards the callback itself.

#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <string_view>

#include "bridge/EventModels.h"
#include "bridge/JsonCoding.h"

namespace kovane::native {

class EventEmitter {
 public:
  using Handler = void (*)(const char* eventJson);

  // Created on first use; lives for the whole process.
  static EventEmitter& shared();

  // Replaces the callback (nullptr clears it). Returns once no thread is still inside a call of
  // the callback it replaced, unless called from inside such a call.
  void setHandler(Handler handler);

  // {"event": name, "data": payload}; dropped silently without a callback, dropped with a
  // "bridge" error line when it cannot be written.
  void emit(std::string_view event, const Json& data);

  void emit(const CapturePanelActionEvent& payload);
  void emit(const CapturePreviewOpenedEvent& payload);
  void emit(const CaptureInterruptedEvent& payload);
  // Levels below the silence floor (a silent input reads -infinity) and a rate that is not
  // finite are brought into range first, so a quiet second never loses its metrics.
  void emit(CaptureMetricsEvent payload);
  void emit(const ExportProgressEvent& payload);
  void emit(const ExportFinishedEvent& payload);
  void emit(const ExportFailedEvent& payload);
  void emit(MicrophoneLevelEvent payload);
  void emit(const ToolbarActionEvent& payload);
  void emit(const TranscriptionProgressEvent& payload);

 private:
  EventEmitter() = default;

  std::mutex lock_;
  std::condition_variable idle_;
  Handler handler_ = nullptr;
  std::size_t callsInFlight_ = 0;
};

}  // namespace kovane::native
