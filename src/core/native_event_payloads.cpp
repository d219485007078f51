/*
 * Turns the JSON payload of a native event into a typed record, or into a text that says what is
 * wrong with it. Each parser runs one PayloadReader over the object, reading fields without
 * checking each one, and hands the result to finish(), which makes the single success check.
 */
#include "core/native_event_payloads.h"

#include "core/payload_reader.h"

namespace kovane {
namespace {

// Must come after the last read, because the reader keeps its first fault and answers later reads
// with empty values.
template <class T>
PayloadResult<T> finish(const PayloadReader& reader, T record) {
  // After a fault the record is only partly filled, so it is dropped whole.
  if (!reader.ok()) return std::unexpected(reader.fault());
  return record;
}

}  // namespace

PayloadResult<std::string> parse_action_event(const nlohmann::json& data) {
  PayloadReader reader(data);
  auto action = reader.required<std::string>("action");
  return finish(reader, std::move(action));
}

PayloadResult<CaptureMetricsEvent> read_capture_metrics_event(const nlohmann::json& data) {
  PayloadReader reader(data);
  // Braced initialisers run in order, so with both fps and bytes_written missing the fault is
  // "missing field `fps`". A missing or null level is accepted, but one of the wrong type fails
  // the event.
  CaptureMetricsEvent event{
      .session_id = reader.required<std::string>("session_id"),
      .elapsed_seconds = reader.required<double>("elapsed_seconds"),
      .frames_written = reader.required<std::uint64_t>("frames_written"),
      .frames_dropped = reader.required<std::uint64_t>("frames_dropped"),
      .fps = reader.required<double>("fps"),
      .bytes_written = reader.required<std::uint64_t>("bytes_written"),
      .microphone_level_db = reader.optional<double>("microphone_level_db"),
      .system_audio_level_db = reader.optional<double>("system_audio_level_db"),
  };
  return finish(reader, std::move(event));
}

PayloadResult<CaptureInterruptedEvent> read_capture_interrupted_event(const nlohmann::json& data) {
  PayloadReader reader(data);
  CaptureInterruptedEvent event{
      .session_id = reader.required<std::string>("session_id"),
      .code = reader.required<std::string>("code"),
      .message = reader.or_default<std::string>("message", ""),
  };
  return finish(reader, std::move(event));
}

PayloadResult<CapturePreviewOpenedEvent> read_capture_preview_opened_event(const nlohmann::json& data) {
  PayloadReader reader(data);
  CapturePreviewOpenedEvent event{.screenshot_id = reader.required<std::string>("screenshot_id")};
  return finish(reader, std::move(event));
}

PayloadResult<TranscriptionProgressEvent> read_transcription_progress_event(const nlohmann::json& data) {
  PayloadReader reader(data);
  TranscriptionProgressEvent event{
      .job_id = reader.required<std::string>("job_id"),
      .progress = reader.required<double>("progress"),
  };
  return finish(reader, std::move(event));
}

}  // namespace kovane
