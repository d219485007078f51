#pragma once

#include <filesystem>

namespace kovane::native::v4l2 {

enum class VideoNodeAccess {
  noNodes,   // no /dev/video* node at all
  refused,   // nodes exist and every one refuses this user (EACCES or EPERM)
  openable,  // at least one node opens
  other,     // nodes exist but none opens, for another reason
};

// Tries the video* nodes under `devices`.
VideoNodeAccess videoNodeAccess(const std::filesystem::path& devices = "/dev");

}  // namespace kovane::native::v4l2
