#pragma once

namespace kovane {
struct Core;
}

namespace kovane::settings {

// Opens the output folders and the thumbnails, camera-track, media and clean-capture folders to
// the web view's media access, and every library file that lies outside them one file at a time.
// Never fails: a failed query only means fewer grants.
void allow_library_folders(const Core& core);

}  // namespace kovane::settings
