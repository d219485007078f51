#pragma once

// The annotation editor's exchange with the library: the image and document it opens, and the
// edited PNG and document it saves, in place or as a copy.

#include <cstdint>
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

// The document kept after an in-place save: its backdrop alone, or the empty document.
std::string annotation_document_keeping_backdrop(std::string_view document);

inline constexpr std::string_view kEmptyAnnotationDocument = R"({"version":1,"shapes":[],"crop":null})";

// {"data_url","width","height","document_json"} of a screenshot.
AppResult<nlohmann::json> screenshot_edit_data(const Core& core, std::string_view id);

enum class AnnotatedSaveMode { Copy, Replace };

runtime::Task<AppResult<database::Screenshot>> save_annotated_screenshot(CoreRef core, std::string id,
                                                                         std::string png_base64, AnnotatedSaveMode mode,
                                                                         std::optional<std::string> document_json);

}  // namespace kovane::screenshots
