#pragma once

// Single frames as PNG files: a recording's picture at a moment of the recording, drawn with its
// edits as an export would draw it. The caller has checked the paths.

#include <filesystem>

#include "bridge/Models.h"
#include "bridge/NativeError.h"
#include "render/ExportSource.h"

namespace kovane::native {

NativeStatus writeRecordingFrame(const ExportFrameParams& params, const std::filesystem::path& input,
                                 const std::filesystem::path& output);

// What a frame export says when its file cannot be made in the output's folder, and when the
// picture cannot be written into it. IoError "Output file already exists" passes as it is.
struct FrameFileErrors {
  NativeError notCreated{ErrorCode::exportFailed, "The image file couldn't be created"};
  NativeError notWritten{ErrorCode::exportFailed, "The image couldn't be written"};
};

// The source's frame at output time t (held inside the source's length) as a new PNG file at
// `output`; nothing is left there when it fails.
NativeStatus writeFramePng(const render::ExportSource& source, double t, const std::filesystem::path& output,
                           const FrameFileErrors& errors = {});

}  // namespace kovane::native
