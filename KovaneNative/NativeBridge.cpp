/*
 * Turns a JSON request text into a JSON reply text. handle parses the request, dispatch finds the
 * method in an index built from one table and runs its handler, and the outcome is wrapped as a
 * success or an error envelope. A handler decodes its params, calls a service and passes what came
 * back through replyWith. The handlers keep no state; the services they share do, and some need
 * their lock taken here or their work moved to the main thread. An exception thrown in a handler
 * becomes an error reply.
 */
#include "NativeBridge.h"

#include <chrono>
#include <cstdlib>
#include <thread>
#include <unordered_map>
#include <utility>

#include <nlohmann/json.hpp>

#include "bridge/BlockingHelpers.h"
#include "bridge/Log.h"
#include "bridge/MainThread.h"
#include "bridge/Models.h"
#include "bridge/ResultModels.h"
#include "camera/CameraServices.h"
#include "capture/CaptureService.h"
#include "capture/MicrophoneMonitor.h"
#include "capture/ScreenCaptureService.h"
#include "capture/ScreenDeviceDiscovery.h"
#include "capture/SoundStandby.h"
#include "media/MediaService.h"
#include "media/PreviewFrames.h"
#include "panels/OverlayPanels.h"
#include "platform/glib/PreferredLanguages.h"
#include "speech/TranscriptionService.h"
#include "system/PermissionManager.h"
#include "system/SystemIntegration.h"
#include "system/TextRecognition.h"

namespace kovane::native::NativeBridge {
namespace {

using Reply = NativeResult<std::optional<Json>>;
using Handler = Reply (*)(std::string_view params);

// Success without a value: the outer result is good and the inner optional is empty, which
// successEnvelope answers with kNullSuccess.
Reply none() {
  return std::optional<Json>{};
}

// Not a template, so it wins over the two below for an exact NativeStatus, which has no value to
// turn into JSON.
Reply replyWith(const NativeStatus& status) {
  if (!status) return std::unexpected(status.error());
  return none();
}

// Chosen over the plain-value form for a NativeResult because it is the more specialised template;
// an error is passed on and only a good value is encoded.
template <class T>
Reply replyWith(const NativeResult<T>& result) {
  if (!result) return std::unexpected(result.error());
  return std::optional<Json>(toJson(*result));
}

// For values that cannot fail, such as the capture status. The type needs a toJson overload, or
// the handler does not compile.
template <class T>
Reply replyWith(const T& value) {
  return std::optional<Json>(toJson(value));
}

// Decodes the params as P and hands the record to `body`; a decoding failure is the reply.
template <class P, class Body>
Reply withParams(std::string_view params, Body body) {
  // The body gets a reference into this frame, good only until the body returns. Work that may
  // outlive the call must copy what it needs, as the closures with `[params]` do.
  auto decoded = decodeParams<P>(params);
  if (!decoded) return std::unexpected(decoded.error());
  return body(*decoded);
}

// Calls `operation` on the shared instance (made on first use).
template <class Service, class Operation>
auto withShared(Operation operation) {
  return operation(Service::shared());
}

// clang-format off
const std::vector<std::pair<std::string_view, Handler>>& methodTable() {
  // One row per method. The lambdas capture nothing, so they convert to plain function pointers,
  // and the keys are literals, so the views stay valid. A new method needs only a row here:
  // dispatch and methodKeys both read this table.
  static const std::vector<std::pair<std::string_view, Handler>> table{
    {"get_system_info", [](std::string_view) -> Reply {
      // Handlers without parameters ignore the params text, so extra fields sent to them are not
      // refused.
      return replyWith(SystemIntegration::shared().systemInfo());
    }},
    {"check_permissions", [](std::string_view) -> Reply {
      return replyWith(PermissionManager::shared().checkPermissions());
    }},
    {"request_permission", [](std::string_view p) -> Reply {
      // The body runs only after the params decoded, so a malformed request never reaches the
      // permission manager.
      return withParams<PermissionKindParams>(p, [](const auto& params) {
        return replyWith(PermissionManager::shared().request(params));
      });
    }},
    {"open_privacy_settings", [](std::string_view p) -> Reply {
      return withParams<PermissionKindParams>(p, [](const auto& params) {
        return replyWith(PermissionManager::shared().openPrivacySettings(params));
      });
    }},
    {"enumerate_displays", [](std::string_view) -> Reply {
      return replyWith(ScreenCaptureService::enumerateDisplays());
    }},
    {"display_at_pointer", [](std::string_view) -> Reply {
      return replyWith(ScreenCaptureService::displayAtPointer());
    }},
    {"enumerate_windows", [](std::string_view) -> Reply {
      return replyWith(ScreenCaptureService::enumerateWindows());
    }},
    {"display_thumbnail", [](std::string_view p) -> Reply {
      return withParams<DisplayThumbnailParams>(p, [](const auto& params) {
        return replyWith(ScreenCaptureService::displayThumbnail(params));
      });
    }},
    {"window_thumbnail", [](std::string_view p) -> Reply {
      return withParams<WindowThumbnailParams>(p, [](const auto& params) {
        return replyWith(ScreenCaptureService::windowThumbnail(params));
      });
    }},
    {"app_icon", [](std::string_view p) -> Reply {
      return withParams<AppIconParams>(p, [](const auto& params) {
        return replyWith(ScreenCaptureService::appIcon(params));
      });
    }},
    {"take_screenshot", [](std::string_view p) -> Reply {
      return withParams<TakeScreenshotParams>(p, [](const auto& params) {
        return replyWith(ScreenCaptureService::takeScreenshot(params));
      });
    }},
    {"enumerate_cameras", [](std::string_view) -> Reply {
      return replyWith(enumerateCameras());
    }},
    {"enumerate_screen_devices", [](std::string_view) -> Reply {
      return replyWith(enumerateScreenDevices());
    }},
    {"enumerate_microphones", [](std::string_view) -> Reply {
      return replyWith(enumerateMicrophones());
    }},
    {"select_area", [](std::string_view p) -> Reply {
      return withParams<SelectAreaParams>(p, [](const auto& params) {
        // Fields left out fall back to a free aspect ratio, a selection for recording, not live
        // and without the magnifier.
        return replyWith(AreaSelectionController::select(params.aspectRatio.value_or(AspectRatioOption::free),
                                                         params.purpose.value_or(SelectionPurpose::record),
                                                         params.live.value_or(false),
                                                         params.magnifier.value_or(false)));
      });
    }},
    {"pick_colour", [](std::string_view) -> Reply {
      // Frozen first: a failure there is the reply and no picker is shown.
      auto frozen = ScreenCaptureService::freezeAllDisplays(false);
      if (!frozen) return std::unexpected(frozen.error());
      // The frozen pictures are moved through the closure into the picker. The closure is
      // `mutable` for that: in a const one the move would turn into a copy.
      return replyWith(awaitCallback<PickedColour>([frozen = std::move(*frozen)](auto completion) mutable {
        ColourPickerController::start(std::move(frozen), std::move(completion));
      }));
    }},
    {"screenshot_countdown", [](std::string_view p) -> Reply {
      return withParams<ScreenshotCountdownParams>(p, [](const auto& params) {
        return replyWith(ScreenshotCountdownController::run(params));
      });
    }},
    {"start_capture", [](std::string_view p) -> Reply {
      return withParams<StartCaptureParams>(p, [](const auto& params) {
        return replyWith(CaptureService::shared().start(params));
      });
    }},
    {"pause_capture", [](std::string_view) -> Reply {
      return replyWith(CaptureService::shared().pause());
    }},
    {"resume_capture", [](std::string_view) -> Reply {
      return replyWith(CaptureService::shared().resume());
    }},
    {"stop_capture", [](std::string_view) -> Reply {
      return replyWith(CaptureService::shared().stop());
    }},
    {"capture_status", [](std::string_view) -> Reply {
      // A plain value, not a NativeResult, so this method has no error of its own to report.
      return replyWith(CaptureService::shared().status());
    }},
    {"set_microphone_muted", [](std::string_view p) -> Reply {
      return withParams<SetMicrophoneMutedParams>(p, [](const auto& params) {
        return replyWith(CaptureService::shared().setMicrophoneMuted(params));
      });
    }},
    {"enable_microphone", [](std::string_view p) -> Reply {
      return withParams<EnableMicrophoneParams>(p, [](const auto& params) {
        return replyWith(CaptureService::shared().enableMicrophone(params));
      });
    }},
    {"set_system_audio", [](std::string_view p) -> Reply {
      return withParams<SetSystemAudioParams>(p, [](const auto& params) {
        return replyWith(CaptureService::shared().setSystemAudio(params));
      });
    }},
    {"set_drawing", [](std::string_view p) -> Reply {
      return withParams<SetDrawingParams>(p, [](const auto& params) {
        return replyWith(CaptureService::shared().setDrawing(params));
      });
    }},
    {"enable_camera_overlay", [](std::string_view p) -> Reply {
      return withParams<EnableCameraOverlayParams>(p, [](const auto& params) {
        return replyWith(CaptureService::shared().enableCameraOverlay(params));
      });
    }},
    {"set_camera_overlay_visible", [](std::string_view p) -> Reply {
      return withParams<SetCameraOverlayVisibleParams>(p, [](const auto& params) {
        return replyWith(CaptureService::shared().setCameraOverlayVisible(params));
      });
    }},
    {"camera_preview_frame", [](std::string_view p) -> Reply {
      return withParams<CameraPreviewParams>(p, [](const auto& params) {
        return replyWith(CameraPreviewService::shared().frame(params));
      });
    }},
    {"stop_camera_preview", [](std::string_view) -> Reply {
      auto& service = CameraPreviewService::shared();
      // The service leaves locking around stop to the bridge; the guard is held until the handler
      // returns.
      std::lock_guard guard(service.lock);
      service.stop();
      return none();
    }},
    {"probe_media", [](std::string_view p) -> Reply {
      return withParams<PathParams>(p, [](const auto& params) {
        return replyWith(MediaService::shared().probeMedia(params));
      });
    }},
    {"probe_duration", [](std::string_view p) -> Reply {
      return withParams<PathParams>(p, [](const auto& params) {
        return replyWith(MediaService::shared().probeDuration(params));
      });
    }},
    {"generate_thumbnail", [](std::string_view p) -> Reply {
      return withParams<GenerateThumbnailParams>(p, [](const auto& params) {
        return replyWith(MediaService::shared().generateThumbnail(params));
      });
    }},
    {"preview_frames", [](std::string_view p) -> Reply {
      // A free function, so no shared service is involved on this side.
      return withParams<PreviewFramesParams>(p, [](const auto& params) { return replyWith(makePreviewFrames(params)); });
    }},
    {"probe_image", [](std::string_view p) -> Reply {
      return withParams<PathParams>(p, [](const auto& params) {
        return replyWith(MediaService::shared().probeImage(params));
      });
    }},
    {"image_thumbnail", [](std::string_view p) -> Reply {
      return withParams<ImageThumbnailParams>(p, [](const auto& params) {
        return replyWith(MediaService::shared().imageThumbnail(params));
      });
    }},
    {"image_as_png", [](std::string_view p) -> Reply {
      return withParams<ImageAsPngParams>(p, [](const auto& params) {
        return replyWith(MediaService::shared().imageAsPng(params));
      });
    }},
    {"check_picture", [](std::string_view p) -> Reply {
      return withParams<PathParams>(p, [](const auto& params) {
        return replyWith(MediaService::shared().checkPicture(params));
      });
    }},
    {"export_video", [](std::string_view p) -> Reply {
      return withParams<ExportVideoParams>(p, [](const auto& params) {
        return replyWith(MediaService::shared().exportVideo(params));
      });
    }},
    {"set_desktop_icons_hidden", [](std::string_view p) -> Reply {
      return withParams<DesktopIconsParams>(p, [](const auto& params) -> Reply {
        // The cover is changed through onMain, and its bool tells whether anything changed. Only a
        // real change costs the pause below, which holds up this request's thread and not the main
        // one.
        auto changed = onMain([hidden = params.hidden] { return DesktopCover::shared().setHidden(hidden); });
        if (!changed) return std::unexpected(changed.error());
        // Give the cover windows a moment to reach the screen before the caller captures it.
        if (*changed) std::this_thread::sleep_for(std::chrono::milliseconds(200));
        return none();
      });
    }},
    {"export_sequence", [](std::string_view p) -> Reply {
      return withParams<ExportSequenceParams>(p, [](const auto& params) {
        return replyWith(MediaService::shared().exportSequence(params));
      });
    }},
    {"export_sequence_frame", [](std::string_view p) -> Reply {
      return withParams<ExportSequenceFrameParams>(p, [](const auto& params) {
        // The closure owns a copy of the params, so the work does not lean on this handler's
        // frame.
        return replyWith(runBlocking([params] { return SequenceComposer::exportFrame(params); }));
      });
    }},
    {"export_frame", [](std::string_view p) -> Reply {
      return withParams<ExportFrameParams>(p, [](const auto& params) {
        return replyWith(runBlocking([params] { return exportFrame(params); }));
      });
    }},
    {"cancel_export", [](std::string_view p) -> Reply {
      return withParams<CancelExportParams>(p, [](const auto& params) {
        // cancelExport gives no result, so the host gets a null success whether or not such a job
        // existed.
        MediaService::shared().cancelExport(params);
        return none();
      });
    }},
    {"get_launch_at_login", [](std::string_view) -> Reply {
      return replyWith(SystemIntegration::shared().launchAtLoginStatus());
    }},
    {"set_launch_at_login", [](std::string_view p) -> Reply {
      return withParams<SetLaunchAtLoginParams>(p, [](const auto& params) {
        return replyWith(SystemIntegration::shared().setLaunchAtLogin(params));
      });
    }},
    {"share_files", [](std::string_view p) -> Reply {
      return withParams<ShareFilesParams>(p, [](const auto& params) {
        return replyWith(SystemIntegration::shared().shareFiles(params));
      });
    }},
    {"reveal_in_finder", [](std::string_view p) -> Reply {
      return withParams<PathParams>(p, [](const auto& params) {
        return replyWith(MediaService::shared().revealInFinder(params));
      });
    }},
    {"move_to_trash", [](std::string_view p) -> Reply {
      return withParams<PathParams>(p, [](const auto& params) {
        return replyWith(MediaService::shared().moveToTrash(params));
      });
    }},
    {"copy_image_data_to_clipboard", [](std::string_view p) -> Reply {
      return withParams<CopyImageDataParams>(p, [](const auto& params) {
        return replyWith(MediaService::shared().copyImageData(params));
      });
    }},
    {"copy_file_to_clipboard", [](std::string_view p) -> Reply {
      return withParams<PathParams>(p, [](const auto& params) {
        return replyWith(MediaService::shared().copyFile(params));
      });
    }},
    {"copy_image_to_clipboard", [](std::string_view p) -> Reply {
      return withParams<CopyImageParams>(p, [](const auto& params) {
        // The file URL goes along unless the host says false; a missing field counts as true.
        return replyWith(MediaService::shared().copyImage(params.path, params.includeFileUrl.value_or(true)));
      });
    }},
    {"save_file_as", [](std::string_view p) -> Reply {
      return withParams<SaveFileAsParams>(p, [](const auto& params) {
        return replyWith(MediaService::shared().saveFileAs(params));
      });
    }},
    {"start_scroll_capture", [](std::string_view p) -> Reply {
      return withParams<StartScrollCaptureParams>(p, [](const auto& params) -> Reply {
        // A source that names nothing on the screen is refused now, not after a session of grabs
        // that could never succeed.
        if (auto target = ScreenCaptureService::resolveTarget(params.source, false); !target) {
          return std::unexpected(target.error());
        }
        // The session grabs on a worker of its own and shows its panel on the main thread itself.
        // It owns this closure and its own copy of the source until the next start or a cancel.
        ScrollCaptureSession::FrameCapture frame = [source = params.source, cursor = params.showCursor.value_or(false)] {
          return ScreenCaptureService::captureImage(source, cursor);
        };
        // `frame` is moved in, so the session becomes the sole owner of the closure. An error from
        // start reaches the host through replyWith.
        return replyWith(ScrollCaptureSession::shared().start(params.source, std::move(frame)));
      });
    }},
    {"finish_scroll_capture", [](std::string_view p) -> Reply {
      return withParams<FinishScrollCaptureParams>(p, [](const auto& params) {
        // Written on this thread, not the main one: a long picture takes a while.
        return replyWith(ScrollCaptureSession::shared().finish(params.outputPath, params.format));
      });
    }},
    {"cancel_scroll_capture", [](std::string_view) -> Reply {
      // Cancels through the same shared session that start and finish use, so the host needs no
      // session identifier.
      return replyWith(withShared<ScrollCaptureSession>([](auto& s) { return s.cancel(); }));
    }},
    {"copy_text_to_clipboard", [](std::string_view p) -> Reply {
      return withParams<CopyTextParams>(p, [](const auto& params) {
        // Only the text is copied into the closure; MediaService::copyText itself runs under
        // onMain.
        return replyWith(onMain([text = params.text] { return MediaService::shared().copyText(text); }));
      });
    }},
    {"audio_levels", [](std::string_view p) -> Reply {
      return withParams<AudioLevelsParams>(p, [](const auto& params) {
        return replyWith(audioLevels(params.path, params.windowSeconds));
      });
    }},
    {"merge_audio_tracks", [](std::string_view p) -> Reply {
      return withParams<PathParams>(p, [](const auto& params) -> Reply {
        // Unwrapped by hand because the reply is not the bare path: it goes out as a
        // MergeAudioResult, with the path turned into a string.
        auto merged = mergeAudioTracks(params.path);
        if (!merged) return std::unexpected(merged.error());
        return replyWith(MergeAudioResult{merged->string()});
      });
    }},
    {"read_text", [](std::string_view p) -> Reply {
      return withParams<ReadTextParams>(p, [](const auto& params) {
        // A missing language list reaches readText as an empty one, so both look the same to it.
        return replyWith(readText(params.path, params.languages.value_or(std::vector<std::string>{})));
      });
    }},
    {"caption_languages", [](std::string_view p) -> Reply {
      return withParams<CaptionLanguagesParams>(p, [](const auto& params) {
        // The return type is spelled out because the two returns differ, an unexpected error and a
        // result, and could not be deduced as one type.
        return replyWith(runBlocking([params]() -> NativeResult<CaptionLanguagesResult> {
          auto& service = TranscriptionService::shared();
          auto locales = service.onDeviceLocales();
          if (!locales) return std::unexpected(locales.error());
          // A list sent by the host wins even when it is empty; the system's preferred languages
          // are read only when the field is missing.
          const auto preferred = params.preferred ? *params.preferred : preferredLanguages();
          return service.captionLanguages(locales->first, locales->second, preferred);
        }));
      });
    }},
    {"transcribe", [](std::string_view p) -> Reply {
      return withParams<TranscribeParams>(p, [](const auto& params) {
        // Copies the params for the same reason as the exports: the closure must not refer to the
        // handler's decoded record.
        return replyWith(runBlocking([params] { return TranscriptionService::shared().transcribe(params); }));
      });
    }},
    {"cancel_transcription", [](std::string_view p) -> Reply {
      return withParams<CancelTranscriptionParams>(p, [](const auto& params) {
        auto& service = TranscriptionService::shared();
        // Taken by the bridge around cancel and held until the handler returns. The reply is a
        // null success whether or not a transcription matched.
        std::lock_guard guard(service.lock);
        service.cancel(params);
        return none();
      });
    }},
    {"camera_blur_frame", [](std::string_view p) -> Reply {
      return withParams<CameraBlurFrameParams>(p, [](const auto& params) {
        return replyWith(runBlocking([params] { return cameraBlurFrame(params); }));
      });
    }},
    {"pin_image", [](std::string_view p) -> Reply {
      return withParams<PinImageParams>(p, [](const auto& params) {
        // Only the path and the scale are copied, and a missing scale means 1.0. The panel is
        // touched inside onMain, never on this thread.
        return replyWith(onMain([path = params.path, scale = params.scale.value_or(1.0)] {
          return PinnedShotPanel::shared().pin(path, scale);
        }));
      });
    }},
    {"unpin_all", [](std::string_view) -> Reply {
      // The inner withShared runs inside the onMain closure, so even the first use, which creates
      // the panel, happens there.
      return replyWith(onMain([] { return withShared<PinnedShotPanel>([](auto& panel) { return panel.unpinAll(); }); }));
    }},
    {"show_capture_preview", [](std::string_view p) -> Reply {
      return withParams<ShowCapturePreviewParams>(p, [](const auto& params) {
        // All three fields are needed, so the whole record is copied into the closure.
        return replyWith(onMain([params] {
          return CapturePreviewPanel::shared().show(params.path, params.caption, params.screenshotId);
        }));
      });
    }},
    {"open_with_default_app", [](std::string_view p) -> Reply {
      return withParams<PathParams>(p, [](const auto& params) {
        return replyWith(MediaService::shared().openWithDefaultApp(params));
      });
    }},
    {"update_toolbar", [](std::string_view p) -> Reply {
      return withParams<UpdateToolbarParams>(p, [](const auto& params) {
        // Posted and answered at once: a failure inside the toolbar cannot reach the host.
        MainThread::post([params] {
          RecordingToolbarController::shared().update(params.state, params.microphoneEnabled, params.cameraEnabled,
                                                      params.cameraVisible);
        });
        // A null success here says that the update was queued, not that the toolbar already shows
        // it.
        return none();
      });
    }},
    {"start_microphone_monitor", [](std::string_view p) -> Reply {
      return withParams<MicrophoneMonitorParams>(p, [](const auto& params) {
        // Declared outside the inner block, so the lock is released before the reply is built.
        NativeStatus started;
        {
          auto& monitor = MicrophoneMonitor::shared();
          std::lock_guard guard(monitor.lock);
          started = monitor.start(params);
        }
        return replyWith(started);
      });
    }},
    {"prepare_sound", [](std::string_view p) -> Reply {
      return withParams<AudioSettings>(p, [](const auto& audio) {
        // The settings are first turned into the set of sounds a recording would use, and the
        // standby prepares those. prepare's outcome is not reported: the host gets a null success.
        capture::SoundStandby::shared().prepare(capture::recordingSounds(audio.systemAudio, audio.microphone, audio.microphoneId));
        return none();
      });
    }},
    {"stop_microphone_monitor", [](std::string_view) -> Reply {
      auto& monitor = MicrophoneMonitor::shared();
      // The same lock as in start_microphone_monitor, so a stop cannot run in the middle of a
      // start.
      std::lock_guard guard(monitor.lock);
      monitor.stop();
      return none();
    }},
    {"show_capture_panel", [](std::string_view) -> Reply {
      return replyWith(CapturePanelController::shared().show());
    }},
    {"update_camera_bubble", [](std::string_view p) -> Reply {
      return withParams<CameraBubbleParams>(p, [](const auto& params) {
        return replyWith(CameraBubbleController::shared().update(params));
      });
    }},
    {"update_capture_panel", [](std::string_view p) -> Reply {
      return withParams<CapturePanelState>(p, [](const auto& params) {
        return replyWith(CapturePanelController::shared().update(params));
      });
    }},
    {"hide_capture_panel", [](std::string_view) -> Reply {
      return replyWith(CapturePanelController::shared().hide());
    }},
    {"hide_toolbar", [](std::string_view) -> Reply {
      return replyWith(RecordingToolbarController::shared().hide());
    }},
    {"show_teleprompter", [](std::string_view p) -> Reply {
      return withParams<TeleprompterParams>(p, [](const auto& params) {
        // Waits for the panel's result, unlike update_toolbar, so a failure to show it reaches the
        // host.
        return replyWith(onMain([params] { return TeleprompterController::shared().show(params); }));
      });
    }},
    {"set_teleprompter_paused", [](std::string_view p) -> Reply {
      return withParams<TeleprompterPausedParams>(p, [](const auto& params) {
        // Captures just the flag; the rest of the record is not needed on the main thread.
        return replyWith(onMain([paused = params.paused] {
          return TeleprompterController::shared().setRecordingPaused(paused);
        }));
      });
    }},
    {"hide_teleprompter", [](std::string_view) -> Reply {
      return replyWith(onMain([] { return withShared<TeleprompterController>([](auto& t) { return t.hide(); }); }));
    }},
  };
  return table;
}
// clang-format on

const std::unordered_map<std::string_view, Handler>& methodIndex() {
  // Built once, on the first request; the language makes this initialisation run on one thread
  // while others wait. After that the map is only read, so lookups need no lock.
  static const auto index = [] {
    std::unordered_map<std::string_view, Handler> out;
    // emplace keeps the first handler if a key stands in the table twice; a later row with the
    // same key would never run.
    for (const auto& [key, handler] : methodTable()) out.emplace(key, handler);
    return out;
  }();
  return index;
}

NativeError invalidRequest(std::string message) {
  return NativeError(ErrorCode::invalidRequest, std::move(message));
}

}  // namespace

// Lists the keys in table order, which the hash index could not give.
const std::vector<std::string_view>& methodKeys() {
  static const auto keys = [] {
    std::vector<std::string_view> out;
    for (const auto& [key, handler] : methodTable()) out.push_back(key);
    return out;
  }();
  return keys;
}

// Wraps a handler's value. An empty optional gives the fixed null reply, and a value {"a":1} gives
// {"ok":true,"result":{"a":1}}.
std::string successEnvelope(const std::optional<Json>& result) {
  if (!result) return std::string(kNullSuccess);
  auto text = encodeJSON(*result);
  // A value that cannot be written as JSON turns the success into an internal error, so the host
  // still gets a well-formed envelope.
  if (!text) return errorEnvelope(NativeError(ErrorCode::internal, "Failed to encode result: " + text.error().message));
  // The result is written once and spliced in; the envelope is never parsed again.
  return R"({"ok":true,"result":)" + *text + "}";
}

// Builds the reply for any failure, here and in the C interface.
std::string errorEnvelope(const NativeError& error) {
  Json envelope = Json::object();
  envelope["ok"] = false;
  envelope["error"] = toJson(error);
  auto text = encodeJSON(envelope);
  // The last resort is a constant. Reporting this failure through errorEnvelope again could
  // recurse without end.
  if (!text) return std::string(kFallbackFailure);
  return *text;
}

std::string failureEnvelope(std::string_view method, const NativeError& error) {
  // An error that did not start as a native one goes out under the code `internal`, with the
  // method's name in front: a message "bad" from probe_media reads "probe_media: bad". This path
  // returns before the log line below.
  if (error.origin != NativeError::Origin::native) {
    return errorEnvelope(NativeError(ErrorCode::internal, std::string(method) + ": " + error.message));
  }
  // A cancelled request is an expected outcome and is not logged. For the others the log gets the
  // method and the code, but not the message, which goes only to the host.
  if (error.code != ErrorCode::cancelled) Log::bridge().error("{} failed: {}", method, rawValue(error.code));
  return errorEnvelope(error);
}

// Runs one method and returns its raw result without an envelope; handle adds that.
NativeResult<std::optional<Json>> dispatch(std::string_view method, std::string_view params) {
  const auto& index = methodIndex();
  auto found = index.find(method);
  // The name is echoed back so that the host can spot a misspelt key.
  if (found == index.end()) return std::unexpected(invalidRequest("Unknown method '" + std::string(method) + "'"));
  // Covers the whole handler, the decoding of its params included, so one failing method does not
  // end the request without a reply.
  try {
    return found->second(params);
  } catch (...) {
    // Has to be called inside the catch block, the only place where the current exception can
    // still be read.
    return std::unexpected(NativeError::fromCurrentException());
  }
}

// The whole path of a request: parse, check the shape, write the params out again as text,
// dispatch, wrap. Each early return is already a complete error envelope.
std::string handle(std::string_view requestJSON) {
  auto request = parseJson(requestJSON);
  // A bare value such as 5 or "x" is refused here as invalid JSON. An array passes this test and
  // is refused by the next one, with the message about an object.
  if (!request || !request->is_structured()) return errorEnvelope(invalidRequest("Request is not valid JSON"));
  // The order matters: `contains` comes before `[]`, which would add a null "method" to the object
  // if the key were missing.
  if (!request->is_object() || !request->contains("method") || !(*request)["method"].is_string()) {
    return errorEnvelope(invalidRequest("Request must be an object with a string 'method'"));
  }
  const std::string method = (*request)["method"].get<std::string>();

  // Missing or null params count as an empty object, so a method whose fields are all optional can
  // be called without them.
  std::string params = "{}";
  if (auto it = request->find("params"); it != request->end() && !it->is_null()) {
    try {
      // Compact text, because handlers decode from a string. The strict handler throws on invalid
      // UTF-8 instead of replacing bytes, so a damaged path is refused and not silently changed
      // into another one.
      params = it->dump(-1, ' ', false, Json::error_handler_t::strict);
    } catch (const nlohmann::json::exception&) {
      return errorEnvelope(invalidRequest("'params' could not be re-encoded"));
    }
  }

  auto result = dispatch(method, params);
  // Failures pass through failureEnvelope, not errorEnvelope directly, because the method's name
  // is needed for the log and the message.
  if (!result) return failureEnvelope(method, result.error());
  return successEnvelope(*result);
}

}  // namespace kovane::native::NativeBridge
