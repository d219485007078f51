#include "core/capture_interruption.h"

#include "core/panel_sync.h"
#include "core/unicode_text.h"
#include "logging/log.h"
#include "platform/native/invoker.h"
#include "recorder/disk_guard.h"
#include "recorder/finish.h"
#include "recorder/recorder.h"
#include "recorder/session_end.h"

namespace kovane {

AppError interruption_error(const CaptureInterruptedEvent& event) {
  const AppErrorCode code = native::error_code_from_native(event.code);
  if (text::is_blank(event.message)) return AppError{code, native::default_message(code)};
  return AppError{code, event.message};
}

runtime::Task<void> handle_capture_interrupted(CoreRef core, CaptureInterruptedEvent event) {
  auto operation = co_await core->recorder->operation_lock().lock();

  const bool live = core->recorder->with_session([&](const recorder::Session& session) {
    return session.session_id == event.session_id && recorder::is_active(session.state);
  });
  // Stale: a stop or an earlier interruption has already ended that session.
  if (!live) co_return;

  AppError error = interruption_error(event);
  log::warn("kovane_capture_lib::recorder", "capture interrupted by the system: {}", display_name(error.code));

  // Writing failed on a full disk: the notice of the end says so, with the free space then and how
  // much of the recording was kept.
  if (error.code == AppErrorCode::RecordingFailed) (void)recorder::note_full_disk(*core);
  auto probe = co_await recorder::probe_capture(core);
  if (probe && probe->duration_seconds > 0) {
    // Its own failures are its own: it fails the session and tells the page itself.
    (void)co_await recorder::finish_session(core, event.session_id, std::move(*probe), std::move(error.message));
    co_return;
  }
  recorder::fail_session(core, event.session_id, std::move(error));
  co_await sync_capture_panel(core);
}

}  // namespace kovane
