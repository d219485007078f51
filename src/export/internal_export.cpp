#include "export/internal_export.h"

#include "export/internal_exports.h"

#include <memory>

#include <asio/experimental/concurrent_channel.hpp>
#include <asio/this_coro.hpp>

#include "core/unicode_text.h"
#include "core/uuid.h"
#include "platform/native/invoker.h"
#include "platform/native/requests.h"

namespace kovane::exports {
namespace {

using Ending = std::shared_ptr<AppResult<ExportOutcome>>;
// One slot: the export ends exactly once.
using EndingChannel = asio::experimental::concurrent_channel<void(asio::error_code, Ending)>;

// The sender side of the waiter: when it goes away without an ending (the table was dropped),
// the waiter still hears that the export ended.
class Waiter {
 public:
  explicit Waiter(std::shared_ptr<EndingChannel> channel) : channel_(std::move(channel)) {}
  Waiter(Waiter&&) = default;
  Waiter& operator=(Waiter&&) = default;
  ~Waiter() {
    if (channel_) {
      channel_->try_send(asio::error_code{}, std::make_shared<AppResult<ExportOutcome>>(std::unexpected(AppError::make(
                                                 AppErrorCode::ExportFailed, "The export ended unexpectedly."))));
    }
  }
  void send(AppResult<ExportOutcome> outcome) {
    if (auto channel = std::exchange(channel_, nullptr)) {
      channel->try_send(asio::error_code{}, std::make_shared<AppResult<ExportOutcome>>(std::move(outcome)));
    }
  }

 private:
  std::shared_ptr<EndingChannel> channel_;
};

}  // namespace

struct InternalExports::Entry {
  std::string output_path;
  Waiter waiter;
};

InternalExports::InternalExports() = default;
InternalExports::~InternalExports() = default;

void InternalExports::add(std::string job_id, std::unique_ptr<Entry> entry) {
  entries_.insert_or_assign(std::move(job_id), std::move(entry));
}

std::unique_ptr<InternalExports::Entry> InternalExports::take(const std::string& job_id) {
  auto found = entries_.find(job_id);
  if (found == entries_.end()) return nullptr;
  auto entry = std::move(found->second);
  entries_.erase(found);
  return entry;
}

AppError export_failure(std::string_view native_code, std::string_view message) {
  AppErrorCode code = native::error_code_from_native(native_code);
  if (code == AppErrorCode::Internal) code = AppErrorCode::ExportFailed;
  return AppError{code, text::is_blank(message) ? std::string("The export failed.") : std::string(message)};
}

runtime::Task<AppResult<ExportOutcome>> run_to_completion(CoreRef core, InternalExport request) {
  auto channel = std::make_shared<EndingChannel>(co_await asio::this_coro::executor, 1);
  const std::string job_id = new_uuid_v4();
  {
    std::lock_guard lock(core->export_jobs->mutex);
    core->export_jobs->internal.add(
        job_id, std::make_unique<InternalExports::Entry>(InternalExports::Entry{request.output_path, Waiter(channel)}));
  }

  native::ExportVideoParams params;
  params.job_id = job_id;
  params.input_path = request.input_path;
  params.output_path = request.output_path;
  params.container =
      request.container == settings::ContainerFormat::Mov ? native::ContainerFormat::Mov : native::ContainerFormat::Mp4;
  params.preset = static_cast<native::ExportPreset>(request.preset);
  params.cursor_track_path = request.cursor_track_path;
  if (request.camera_screen_path && request.camera_path) {
    params.camera_track = native::CameraTrackPaths{*request.camera_screen_path, *request.camera_path};
  }
  params.edits = request.edits;
  nlohmann::json native_params = native::to_params(params);
  auto launched = co_await native::native_call(core->native, "export_video", std::move(native_params));
  if (!launched) {
    {
      std::lock_guard lock(core->export_jobs->mutex);
      (void)core->export_jobs->internal.take(job_id);
    }
    AppError error = std::move(launched.error());
    if (error.code == AppErrorCode::Internal) error.code = AppErrorCode::ExportFailed;
    co_return std::unexpected(std::move(error));
  }
  Ending ending = co_await channel->async_receive(asio::use_awaitable);
  co_return std::move(*ending);
}

bool complete_internal_export(const Core& core, const std::string& job_id, AppResult<ExportOutcome> outcome) {
  std::unique_ptr<InternalExports::Entry> entry;
  {
    std::lock_guard lock(core.export_jobs->mutex);
    entry = core.export_jobs->internal.take(job_id);
  }
  if (!entry) return false;
  if (outcome && outcome->output_path != entry->output_path) {
    outcome = std::unexpected(
        AppError{AppErrorCode::ExportFailed, "The export was written somewhere unexpected and was discarded."});
  }
  entry->waiter.send(std::move(outcome));
  return true;
}

}  // namespace kovane::exports
