/*
 * Turns each event payload struct into an ordered JSON object ready for encoding, and holds the
 * helpers that keep levels and rates within what JSON can carry. The writers pass numbers on as
 * they are, so a level or rate that is not finite has to be corrected before it reaches them.
 * Codes and actions go out as their wire names.
 */
#include "bridge/EventModels.h"

#include <cmath>

#include <nlohmann/json.hpp>

namespace kovane::native {

// For example, -200, -infinity, +infinity and NaN all give -160, while -12.5 passes unchanged.
double finiteLevelDb(double db) {
  if (!std::isfinite(db) || db < kSilenceFloorDb) return kSilenceFloorDb;
  return db;
}

double framesPerSecond(std::uint64_t frames, double seconds) {
  // The finite test is needed because NaN <= 0 is false; 90 frames over 3 seconds give 30.
  if (!std::isfinite(seconds) || seconds <= 0) return 0;
  return static_cast<double>(frames) / seconds;
}

namespace {
Json optionalNumber(const std::optional<double>& value) {
  return value ? Json(*value) : Json(nullptr);
}
}  // namespace

Json toJson(const CaptureMetricsEvent& v) {
  return {{"session_id", v.sessionId},
          {"elapsed_seconds", v.elapsedSeconds},
          {"frames_written", v.framesWritten},
          {"frames_dropped", v.framesDropped},
          {"fps", v.fps},
          {"bytes_written", v.bytesWritten},
          {"microphone_level_db", optionalNumber(v.microphoneLevelDb)},
          {"system_audio_level_db", optionalNumber(v.systemAudioLevelDb)}};
}

Json toJson(const CaptureInterruptedEvent& v) {
  return {{"session_id", v.sessionId}, {"code", std::string(rawValue(v.code))}, {"message", v.message}};
}

Json toJson(const CapturePreviewOpenedEvent& v) {
  return {{"screenshot_id", v.screenshotId}};
}

Json toJson(const ToolbarActionEvent& v) {
  return {{"action", std::string(wireName(v.action))}};
}

Json toJson(const CapturePanelActionEvent& v) {
  return {{"action", std::string(wireName(v.action))}};
}

Json toJson(const ExportProgressEvent& v) {
  return {{"job_id", v.jobId}, {"progress", v.progress}};
}

Json toJson(const ExportFinishedEvent& v) {
  Json data = {{"job_id", v.jobId}, {"output_path", v.outputPath}, {"file_size", v.fileSize}};
  // An empty list leaves the key out entirely, so a reader must treat a missing warnings key as no
  // warnings.
  if (!v.warnings.empty()) data["warnings"] = v.warnings;
  return data;
}

Json toJson(const ExportFailedEvent& v) {
  return {{"job_id", v.jobId}, {"code", std::string(rawValue(v.code))}, {"message", v.message}};
}

Json toJson(const MicrophoneLevelEvent& v) {
  return {{"level_db", v.levelDb}, {"peak_db", v.peakDb}};
}

Json toJson(const TranscriptionProgressEvent& v) {
  return {{"job_id", v.jobId}, {"progress", v.progress}};
}

}  // namespace kovane::native
