/*
 * Turns one moment of a recording's separate camera track into a PNG data URL with the background
 * blurred. A request is checked in steps: the setting first, then the recording and its camera
 * track, then the two numbers, and the first refusal ends it. What passes goes to the native layer
 * as JSON, and the reader handed over with the call decodes the reply.
 */
#include "ondevice/blur_preview.h"

#include <cmath>

#include <nlohmann/json.hpp>

#include "database/recording.h"
#include "platform/native/invoker.h"
#include "platform/native/record_reader.h"
#include "settings/settings_store.h"
#include "video/edits_writer.h"

namespace kovane::ondevice {
namespace {

// The frame is drawn no wider than the editor shows it.
constexpr int kPreviewWidth = 640;

struct BlurFrame {
  std::string png_base64;
};

// When fields_in_order yields a value, that is read in place of the original, so both shapes go
// through the same field check and give the same errors.
std::expected<BlurFrame, std::string> read_blur_frame(const nlohmann::json& value) {
  BlurFrame frame;
  const auto positional = native::fields_in_order(value, {"png_base64"});
  return native::RecordFields(positional ? *positional : value, "BlurFrame")
      .required("png_base64", frame.png_base64)
      .finish(std::move(frame));
}

}  // namespace

runtime::Task<AppResult<std::string>> preview_camera_blur(CoreRef core, std::string recording_id, double at_seconds,
                                                          video::BackgroundBlur blur) {
  if (!settings::settings_snapshot(*core).on_device.background_blur) {
    co_return std::unexpected(AppError::make(
        AppErrorCode::InvalidState,
        "Background blur is off. Turn it on in Settings \u203a Privacy \u203a On-device features \u2014 it runs on "
        "this computer only."));
  }
  auto recording = database::recording_by_id(*core->db, recording_id);
  if (!recording) co_return std::unexpected(recording.error());
  const auto camera = database::camera_track_if_present(recording->camera_track);
  if (!camera) {
    co_return std::unexpected(
        AppError::invalid_request("This recording's camera isn't a separate track, so its background can't be blurred. "
                                  "A camera burned into the recording is never processed."));
  }
  // NaN compares false with everything, so `at_seconds < 0` alone would let it through; the finite
  // check has to stay. Exactly 0, the first frame, is accepted.
  if (!std::isfinite(at_seconds) || at_seconds < 0) {
    co_return std::unexpected(AppError::invalid_request("Move the playhead inside the recording."));
  }
  if (!std::isfinite(blur.strength) || blur.strength < 0.05 || blur.strength > 1.0) {
    co_return std::unexpected(AppError::invalid_request("The background blur must be between 0% and 100%."));
  }
  nlohmann::json params = {{"camera_path", camera->camera_path},
                           {"at_seconds", at_seconds},
                           {"blur", video::background_blur_to_value(blur)},
                           {"max_width", kPreviewWidth}};
  auto frame = co_await native::native_call_as<BlurFrame>(core->native, std::string("camera_blur_frame"),
                                                          std::move(params), read_blur_frame);
  // A native failure goes back with its code and message unchanged.
  if (!frame) co_return std::unexpected(frame.error());
  co_return "data:image/png;base64," + frame->png_base64;
}

}  // namespace kovane::ondevice
