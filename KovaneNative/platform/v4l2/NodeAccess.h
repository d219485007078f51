#pragma once

namespace kovane::native::v4l2 {

enum class VideoNodeAccess {
  noNodes,   // no /dev/video* node at all
  refused,   // nodes exist and every one refuses this user (EACCES or EPERM)
  openable,  // at least one node opens
  other,     // nodes exist but none opens, for another reason
};

VideoNodeAccess videoNodeAccess();

}  // namespace kovane::native::v4l2
