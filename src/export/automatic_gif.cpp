/*
 * Builds an ExportRequest at the GIF preset, with its remaining fields left at their defaults, and
 * passes it to start; only a refusal comes back, the started job's details being dropped.
 */
#include "export/automatic_gif.h"

#include "export/start.h"

namespace kovane::exports {

runtime::Task<AppStatus> start_automatic_gif(CoreRef core, AutomaticGif request) {
  ExportRequest gif;
  gif.recording_id = std::move(request.recording_id);
  gif.preset = ExportPreset::Gif;
  gif.container = request.container;
  gif.edits.zooms = std::move(request.zooms);
  auto started = co_await start(std::move(core), std::move(gif));
  if (!started) co_return std::unexpected(started.error());
  co_return AppStatus{};
}

}  // namespace kovane::exports
