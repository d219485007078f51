#pragma once

namespace kovane {
struct Core;

// Removes, once per start, what the library no longer needs: the working files an unexpected exit
// left in the folders the program writes to (filesystem/leftovers.h) and beside exports' outputs,
// empty session folders, camera-track
// folders no recording names (older than an hour), imported media no stored document names
// (older than a day) and unreferenced thumbnails older than the storage setting allows. A phase
// that cannot tell for sure what is referenced removes nothing. Runs on the caller's thread,
// reports nothing and never fails.
void cleanup_orphans(const Core& core);

}  // namespace kovane
