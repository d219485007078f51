/*
 * Runs an export for the program itself and turns its callback ending into a value a coroutine can
 * wait for. run_to_completion() opens a channel, gives the job a completion that sends into it,
 * launches the job and receives once. Whether the completion is called or merely destroyed, the
 * channel gets a result, so the wait does not hang on a lost job.
 */
#include "export/internal_export.h"

#include <memory>

#include <asio/experimental/concurrent_channel.hpp>
#include <asio/this_coro.hpp>

#include "core/unicode_text.h"
#include "export/launch.h"
#include "platform/native/invoker.h"

namespace kovane::exports {
namespace {

using Ending = std::shared_ptr<AppResult<ExportOutcome>>;
// One slot: the export ends exactly once.
using EndingChannel = asio::experimental::concurrent_channel<void(asio::error_code, Ending)>;

// The sender side of the waiter: when it goes away without an ending (the entry was dropped),
// the waiter still hears that the export ended.
class Waiter {
 public:
  explicit Waiter(std::shared_ptr<EndingChannel> channel) : channel_(std::move(channel)) {}
  Waiter(const Waiter&) = delete;
  Waiter& operator=(const Waiter&) = delete;
  ~Waiter() { send(std::unexpected(AppError::make(AppErrorCode::ExportFailed, "The export ended unexpectedly."))); }
  void send(AppResult<ExportOutcome> outcome) {
    // Emptying `channel_` makes the first ending the only one: a later send, the destructor's
    // included, finds null and does nothing.
    if (auto channel = std::exchange(channel_, nullptr)) {
      // The one slot keeps an ending that arrives before the receive has begun.
      channel->try_send(asio::error_code{}, std::make_shared<AppResult<ExportOutcome>>(std::move(outcome)));
    }
  }

 private:
  std::shared_ptr<EndingChannel> channel_;
};

}  // namespace

AppError export_failure(std::string_view native_code, std::string_view message) {
  AppErrorCode code = native::error_code_from_native(native_code);
  if (code == AppErrorCode::Internal) code = AppErrorCode::ExportFailed;
  return AppError{code, text::is_blank(message) ? std::string("The export failed.") : std::string(message)};
}

runtime::Task<AppResult<ExportOutcome>> run_to_completion(CoreRef core, InternalExport request) {
  auto channel = std::make_shared<EndingChannel>(co_await asio::this_coro::executor, 1);
  auto waiter = std::make_shared<Waiter>(channel);
  ExportLaunch launched_as{
      .edits = std::move(request.edits),
      .input_path = request.input_path,
      .output_path = request.output_path,
      .cursor_track_path = request.cursor_track_path,
      .container = request.container,
      .preset = request.preset,
      .completion = [waiter](AppResult<ExportOutcome> outcome) { waiter->send(std::move(outcome)); },
      .internal = true,
  };
  if (request.camera_screen_path && request.camera_path) {
    database::CameraTrack track;
    track.screen_path = *request.camera_screen_path;
    track.camera_path = *request.camera_path;
    launched_as.camera_track = std::move(track);
  }
  // If a copy lived on here, dropping the entry would not run the destructor and the receive below
  // would go on waiting.
  waiter.reset();  // the entry's completion holds it from here on
  auto launched = co_await launch(core, std::move(launched_as));
  // A failed launch drops the completion too, which sends a general ending into the channel; it
  // goes unread, and the caller gets the launch's own error.
  if (!launched) co_return std::unexpected(std::move(launched.error()));
  Ending ending = co_await channel->async_receive(asio::use_awaitable);
  co_return std::move(*ending);
}

}  // namespace kovane::exports
