#pragma once

// Storing a freshly written image as a library screenshot, and the shared reads of one.

#include <cstdint>
#include <string>

#include "core/core.h"
#include "database/screenshots.h"
#include "runtime/runtime.h"
#include "settings/enums.h"

namespace kovane::screenshots {

// The stored format text ("png", "jpeg", "heic") and the file extension ("png", "jpg", "heic").
std::string_view format_text(settings::ImageFormat format);
std::string_view format_extension(settings::ImageFormat format);

// Makes the thumbnail, inserts the row, copies the image to the clipboard when the settings ask,
// lets the page load the folder, announces the change and, when enabled, notifies.
runtime::Task<AppResult<database::Screenshot>> store(CoreRef core, std::string path, std::string title,
                                                     std::uint32_t width, std::uint32_t height, std::uint64_t file_size,
                                                     settings::ImageFormat format);

// The path of the screenshot's file, which must be a regular file: NotFound "The item could not
// be found." without a row, NotFound "The screenshot file could not be found." without the file.
AppResult<std::string> screenshot_file(const Core& core, std::string_view id);

// Removes a thumbnail only when it lies in the thumbnails folder; failures are ignored.
void discard_library_thumbnail(const Core& core, const std::optional<std::string>& path);

}  // namespace kovane::screenshots
