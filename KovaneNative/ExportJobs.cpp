#include "MediaService.h"

// Export jobs, single frames and sequences. No export can run in this build; each method still
// runs its own checks first, so a bad request reads the same as it will once exports are built.

#include "NotBuilt.h"
#include "PathChecks.h"

namespace kovane::native {
namespace {

// An output the method must create: an absolute path in an existing folder, with nothing there yet.
NativeStatus checkNewOutput(const std::string& path) {
  auto output = validatedFileURL(path, "output_path");
  if (!output) return std::unexpected(output.error());
  return validateOutputURL(*output);
}

// The input to read and the output to create, in the order every export checks them.
NativeStatus checkInputAndOutput(const std::string& inputPath, const std::string& outputPath) {
  auto input = validatedFileURL(inputPath, "input_path");
  if (!input) return std::unexpected(input.error());
  auto output = validatedFileURL(outputPath, "output_path");
  if (!output) return std::unexpected(output.error());
  if (auto exists = ensureFileExists(*input); !exists) return exists;
  return validateOutputURL(*output);
}

}  // namespace

NativeStatus MediaService::exportVideo(const ExportVideoParams& params) {
  if (params.jobId.empty()) return fail(ErrorCode::invalidRequest, "job_id must not be empty");
  if (auto checked = checkInputAndOutput(params.inputPath, params.outputPath); !checked) return checked;
  return notBuilt(kExporting);
}
NativeStatus MediaService::exportSequence(const ExportSequenceParams& params) {
  if (params.jobId.empty()) return fail(ErrorCode::invalidRequest, "job_id must not be empty");
  if (params.clips.empty()) return fail(ErrorCode::invalidRequest, "A project needs at least one clip");
  if (auto checked = checkNewOutput(params.outputPath); !checked) return checked;
  return notBuilt(kExporting);
}
// No export can run in this build, so there is never a job to cancel.
void MediaService::cancelExport(const CancelExportParams&) {}
NativeStatus exportFrame(const ExportFrameParams& params) {
  if (auto checked = checkInputAndOutput(params.inputPath, params.outputPath); !checked) return checked;
  return notBuilt(kExporting);
}
NativeStatus SequenceComposer::exportFrame(const ExportSequenceFrameParams& params) {
  if (auto checked = checkNewOutput(params.outputPath); !checked) return checked;
  return notBuilt(kExporting);
}

}  // namespace kovane::native
