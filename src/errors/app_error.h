#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

namespace kovane {

// Numbered in wire order; the numbers are part of no protocol but keep tables aligned.
enum class AppErrorCode {
  ScreenPermissionDenied,
  MicrophonePermissionDenied,
  CameraPermissionDenied,
  SystemAudioUnavailable,
  DisplayUnavailable,
  WindowUnavailable,
  CaptureInitializationFailed,
  EncoderInitializationFailed,
  AudioInitializationFailed,
  CameraInitializationFailed,
  DiskSpaceLow,
  RecordingFailed,
  ExportFailed,
  RecoveryFailed,
  AiUnavailable,
  AiNotConfigured,
  TranscriptionFailed,
  ScreenshotFailed,
  NotSupported,
  NotFound,
  InvalidRequest,
  InvalidState,
  InvalidPath,
  Cancelled,
  Database,
  Io,
  Internal,
};

inline constexpr int kAppErrorCodeCount = 27;

// The name the web user interface receives ("AIUnavailable").
std::string_view wire_name(AppErrorCode code);
// The name used in logs and fatal messages ("AiUnavailable").
std::string_view display_name(AppErrorCode code);
std::optional<AppErrorCode> app_error_code_from_wire(std::string_view name);

struct AppError {
  AppErrorCode code;
  std::string message;

  static AppError make(AppErrorCode code, std::string message) { return AppError{code, std::move(message)}; }
  static AppError internal(std::string message) { return {AppErrorCode::Internal, std::move(message)}; }
  static AppError invalid_request(std::string message) { return {AppErrorCode::InvalidRequest, std::move(message)}; }
  static AppError not_supported(std::string message) { return {AppErrorCode::NotSupported, std::move(message)}; }
  // "{} could not be found." with the given subject.
  static AppError not_found(std::string_view subject);

  // A background task that ended by a fault.
  static AppError task_failed();
  // A background task that was cancelled before it finished.
  static AppError task_cancelled();

  // "{code display name}: {message}"
  std::string display() const;
  // AppError { code: X, message: "..." }
  std::string debug() const;
  // {"code":"<wire name>","message":"..."}
  std::string to_json_text() const;
};

template <class T>
using AppResult = std::expected<T, AppError>;
using AppStatus = std::expected<void, AppError>;

// A text between double quotes the way a debug record prints it: quotes, backslashes and control
// characters escaped ("\n", "\u{1b}"), everything else as it is.
std::string debug_quote(std::string_view text);

// The rejection value of a failed command: the error's JSON form, as text.
std::string into_invoke_error(const AppError& error);

// The short description of an error kind, as the file interface names it ("entity not found").
std::string_view io_kind_description(std::error_code ec);

// File-system error to AppError (logs "io error: {}" at warning level).
AppError app_error_from_io(std::error_code ec);
AppError app_error_from_errno(int err);

// JSON reader or writer error to AppError: Internal "Invalid data: {}".
AppError app_error_from_json(std::string_view what);

}  // namespace kovane
