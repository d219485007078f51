#pragma once

namespace kovane {
struct Core;
}

namespace kovane::settings {

// Opens the output folders, the thumbnails folder, the folder of every library file and the
// camera-track, media and clean-capture folders to the web view's media access. Never fails:
// a failed query only means fewer folders.
void allow_library_folders(const Core& core);

}  // namespace kovane::settings
