#pragma once

// How a finished capture becomes a library recording, shared by the finish of a recording and the
// recovery of an interrupted session: its side tracks kept under the session's name and its row
// stored with a thumbnail and the configuration it was made with.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/core.h"
#include "database/recording.h"
#include "errors/app_error.h"
#include "recorder/capture_stop_result.h"
#include "recorder/config.h"
#include "runtime/runtime.h"

namespace kovane::recorder {

// What the caller knows of a new recording; the store makes its identifier, times and thumbnail.
struct NewRecording {
  std::optional<std::string> session_id;
  std::optional<std::string> source_recording_id;
  std::string file_path;
  std::string title;
  double duration = 0;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  double fps = 0;
  std::string codec;
  std::uint64_t bitrate = 0;  // 0: worked out from the file size and duration
  std::uint64_t file_size = 0;
  bool audio_enabled = false;
  bool microphone_enabled = false;
  bool camera_enabled = false;
  database::RecordingStatus status = database::RecordingStatus::Completed;
  std::optional<std::string> cursor_track_path;
  bool cursor_drawn = false;
  std::optional<database::CameraTrack> camera_track;
  std::optional<std::string> device_kind;
  std::optional<database::KeystrokeTrack> keystroke_track;
  std::optional<std::string> config_json;  // stored as the recording's settings when given
};

// "cursor.jsonl" of the session folder moved to "{session}.jsonl" in the cursor-tracks folder.
// An empty or missing track is deleted; a track that cannot be moved stays in the session folder
// (logged), so nothing the user recorded is lost. Gives the kept path, also of a track that an
// earlier, interrupted finish already moved.
std::optional<std::string> keep_cursor_track(const Core& core, std::string_view session_id,
                                             const std::filesystem::path& session_folder);

// Both files of a separate camera track moved into "camera-tracks/{session}", when both lie in
// the sessions folder and have content.
std::optional<database::CameraTrack> keep_camera_track(const Core& core, std::string_view session_id,
                                                       const NativeCameraTrack& track,
                                                       const CameraOverlayConfig& camera);

// Deletes "camera.mp4" and every "screen.*" of the session folder; errors are ignored.
void remove_camera_track_parts(const std::filesystem::path& session_folder);

// The bitrate stored for a recording: the given one, else size × 8 ÷ duration, else 0.
std::uint64_t stored_bitrate(std::uint64_t given, std::uint64_t file_size, double duration);

// Makes the thumbnail, then inserts the row (and its settings) in one transaction. A row that
// committed but cannot be read back is still a stored recording: it is answered from the values
// that were inserted.
runtime::Task<AppResult<database::Recording>> store_recording(CoreRef core, NewRecording values);

}  // namespace kovane::recorder
