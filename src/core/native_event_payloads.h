#pragma once

// The payloads of the native events that the core reads itself.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>

#include <nlohmann/json_fwd.hpp>

namespace kovane {

struct CaptureMetricsEvent {
  std::string session_id;
  double elapsed_seconds = 0;
  std::uint64_t frames_written = 0;
  std::uint64_t frames_dropped = 0;
  double fps = 0;
  std::uint64_t bytes_written = 0;
  std::optional<double> microphone_level_db;
  std::optional<double> system_audio_level_db;
};

struct CaptureInterruptedEvent {
  std::string session_id;
  std::string code;
  std::string message;  // empty when the native layer sent none
};

struct CapturePreviewOpenedEvent {
  std::string screenshot_id;
};

struct TranscriptionProgressEvent {
  std::string job_id;
  double progress = 0;
};

template <class T>
using PayloadResult = std::expected<T, std::string>;

// The "action" text of a "panel_action" or "toolbar_action" event.
PayloadResult<std::string> parse_action_event(const nlohmann::json& data);
PayloadResult<CaptureMetricsEvent> read_capture_metrics_event(const nlohmann::json& data);
PayloadResult<CaptureInterruptedEvent> read_capture_interrupted_event(const nlohmann::json& data);
PayloadResult<CapturePreviewOpenedEvent> read_capture_preview_opened_event(const nlohmann::json& data);
PayloadResult<TranscriptionProgressEvent> read_transcription_progress_event(const nlohmann::json& data);

}  // namespace kovane
