#pragma once

// The editors' documents: the annotation editor's document of a screenshot (at most one row per
// screenshot, replaced whole), and the video editor's unsaved edits of a recording or a project's
// take, kept with their recording so that everything they name is kept with them.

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

// Whether the text may be stored as a document: InvalidRequest "This annotation is too complex to
// save." past the size limit, Internal "Invalid data: {}" when it is not JSON.
AppStatus check_annotation_document(std::string_view document);

// Checks the text (size, then JSON) and stores it as the screenshot's only document.
// InvalidRequest "This annotation is too complex to save."; Internal "Invalid data: {}".
AppStatus replace_annotation_document(Db& db, std::string_view screenshot_id, std::string_view document);

// An unsaved edit may hold this many bytes: a long recording's captions make most of it.
inline constexpr std::size_t kMaxEditDraftBytes = 16'777'216;

// The unsaved edit kept under a key (a recording's id, or a project's and its take's), or none.
AppResult<std::optional<std::string>> edit_draft(Db& db, std::string_view key);

// Keeps a JSON object as the unsaved edit under the key, owned by the recording (and deleted with it),
// or with no document removes it. InvalidRequest "These edits are too large to keep." or "Unsaved
// edits must be a JSON object."; NotFound for a recording not in the library.
AppStatus replace_edit_draft(Db& db, std::string_view key, std::string_view recording_id,
                             std::optional<std::string_view> document);

}  // namespace kovane::database
