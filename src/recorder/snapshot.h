/*
 * Defines the plain records that describe the recorder at one moment, and the wire names of their
 * enums. A snapshot embeds the metrics and the error as optionals, so one value carries the whole
 * picture and can be copied or serialised without the live session.
 */
#pragma once

// The recorder's state as the web user interface and the tray see it: complete records, never
// differences.

#include <cstdint>
#include <optional>
#include <string>

#include <nlohmann/json_fwd.hpp>

#include "errors/app_error.h"
#include "platform/native/capture_source.h"

namespace kovane::recorder {

// The values run from 0 without gaps and index the name table in snapshot.cpp; a state added or
// moved here must be added or moved there too.
enum class RecorderState {
  Idle,
  Preparing,
  Recording,
  Paused,
  Stopping,
  Finalizing,
  Processing,
  Completed,
  Failed,
  Recovering
};
// Its order is tied to a name table in the same way.
enum class StorageLevel { Ok, Low, Critical };

std::string_view wire_name(RecorderState state);
std::optional<RecorderState> recorder_state_from_wire(std::string_view name);
std::string_view wire_name(StorageLevel level);

// What a recording captures: the same record the native layer is asked to capture.
using native::CaptureSource;
using native::Rect;

struct RecorderMetrics {
  double elapsed_seconds = 0;
  std::uint64_t frames_written = 0;
  std::uint64_t frames_dropped = 0;
  double fps = 0;
  std::uint64_t bytes_written = 0;
  std::uint64_t bitrate = 0;
  // An empty level is written as null, which keeps it distinct from a level of 0 dB.
  std::optional<double> microphone_level_db;
  std::optional<double> system_audio_level_db;
  std::uint64_t available_bytes = 0;
  StorageLevel storage_level = StorageLevel::Ok;
};

struct RecorderSnapshot {
  RecorderState state = RecorderState::Idle;
  std::optional<std::string> session_id;
  std::optional<CaptureSource> source;
  std::optional<std::string> started_at;
  double elapsed_seconds = 0;
  std::optional<std::uint32_t> output_width;
  std::optional<std::uint32_t> output_height;
  bool microphone_enabled = false;
  bool system_audio_enabled = false;
  bool microphone_muted = false;
  bool system_audio_muted = false;
  bool drawing = false;
  bool camera_enabled = false;
  bool camera_visible = false;
  std::optional<RecorderMetrics> metrics;
  std::optional<AppError> error;
  std::optional<std::string> completed_recording_id;
};

}  // namespace kovane::recorder
