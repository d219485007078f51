#pragma once

// The annotation editor's exchange with the library: the image and document it opens, and the
// edited PNG and document it saves, in place or as a copy.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "core/core.h"
#include "database/screenshots.h"
#include "runtime/runtime.h"

namespace kovane::screenshots {

// An image to edit, and an edited PNG, may hold this many bytes.
inline constexpr std::size_t kMaxEditBytes = 83'886'080;

struct DecodedPng {
  std::string bytes;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

// Strict base64 of a PNG with a header chunk of non-zero size; InvalidRequest "The edited image
// could not be read.", "The edited image is too large to save." or "Edited images must be PNG.".
AppResult<DecodedPng> decode_png_base64(std::string_view text);
// The same checks on bytes already decoded.
AppResult<DecodedPng> png_from_bytes(std::string bytes);

// The document kept after an in-place save: its backdrop alone, or the empty document.
std::string annotation_document_keeping_backdrop(std::string_view document);

inline constexpr std::string_view kEmptyAnnotationDocument = R"({"version":1,"shapes":[],"crop":null})";

// {"data_url","width","height","document_json","has_original"} of a screenshot; a HEIC file is
// handed out as a PNG, which the web view can decode (the record stays HEIC).
runtime::Task<AppResult<nlohmann::ordered_json>> screenshot_edit_data(CoreRef core, std::string id);

// Where the picture a screenshot had before its first in-place save is kept, so that it can be restored.
std::filesystem::path original_copy_path(const Core& core, std::string_view id);

// Replace bakes an edited PNG into the screenshot's file, Copy saves it as a new screenshot, Revert
// puts back the picture the file had before its first Replace.
enum class AnnotatedSaveMode { Copy, Replace, Revert };

runtime::Task<AppResult<database::Screenshot>> save_annotated_screenshot(CoreRef core, std::string id,
                                                                         std::string png_base64, AnnotatedSaveMode mode,
                                                                         std::optional<std::string> document_json);

}  // namespace kovane::screenshots
