/*
 * Chooses the writer for an export by its preset and refuses requests that cannot be written. A
 * GIF goes straight to writeGif; a movie or an audio file first gets its settings from
 * movieSettings, has them checked against the file type, and then goes to writeMovie.
 */
#include "export/ExportWriting.h"

#include "export/GifExport.h"
#include "export/MovieExport.h"
#include "export/OutputSettings.h"
#include "system/SystemIntegration.h"

namespace kovane::native {

NativeStatus write(ExportJob& job, const render::ExportSource& source, const WriteRequest& request) {
  const OutputType type = outputType(request.preset, request.container);
  if (request.preset == ExportPreset::gif) {
    if (!source.hasPicture())
      return std::unexpected(NativeError(ErrorCode::exportFailed, "The input has no video track"));
    return writeGif(job, source, gifSettings(request.gifFps, request.gifMaxWidth));
  }
  const bool audioOnly = request.preset == ExportPreset::audioOnly;
  // A copy needs the recording as it is; a composed source is always re-encoded.
  if (request.preset == ExportPreset::passthrough && !request.target) {
    return std::unexpected(
        NativeError(ErrorCode::exportFailed, "The passthrough preset is not compatible with this input and the " +
                                                 std::string(mimeType(type)) + " file type"));
  }
  // An audio_only request drops its size target here, so a target sent with that preset changes
  // nothing.
  const auto settings = movieSettings(request.preset, request.container, {source.renderWidth(), source.renderHeight()},
                                      source.frameRate(), true, audioOnly ? std::nullopt : request.target,
                                      SystemIntegration::hevcEncoderAvailable());
  if (auto compatible = checkCompatible(request.preset, settings, type); !compatible) return compatible;
  // Sound alone is enough for audio_only. This comes after the compatibility check, so a request
  // that fails both reports the incompatibility.
  if (!audioOnly && !source.hasPicture()) {
    return std::unexpected(NativeError(ErrorCode::exportFailed, "The input has no video track"));
  }
  return writeMovie(job, source, settings, request.foldAudio);
}

}  // namespace kovane::native
