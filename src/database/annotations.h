#pragma once

// The annotation editor's document of a screenshot: at most one row per screenshot, replaced whole.

#include <optional>
#include <string>
#include <string_view>

#include "database/connection.h"
#include "errors/app_error.h"

namespace kovane::database {

// A document may hold this many bytes of UTF-8 text.
inline constexpr std::size_t kMaxAnnotationDocumentBytes = 2'097'152;

// The latest stored document, or none.
AppResult<std::optional<std::string>> latest_annotation_document(Db& db, std::string_view screenshot_id);

// Checks the text (size, then JSON) and stores it as the screenshot's only document.
// InvalidRequest "This annotation is too complex to save."; Internal "Invalid data: {}".
AppStatus replace_annotation_document(Db& db, std::string_view screenshot_id, std::string_view document);

}  // namespace kovane::database
