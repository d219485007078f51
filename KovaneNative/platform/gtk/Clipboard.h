#pragma once

// The desktop clipboard (the CLIPBOARD selection) through GtkClipboard. Main thread only: the
// program serves what it put there for as long as it owns the selection.

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "bridge/NativeError.h"

namespace kovane::native::gtk {

// What one clipboard item offers, by target name ("image/png", "text/uri-list", ...).
struct ClipboardItem {
  std::vector<std::pair<std::string, std::string>> targets;
};

// Clears the clipboard, then offers the item; false when the display refuses it.
bool putOnClipboard(ClipboardItem item);

// Clears the clipboard, then sets plain text; false when the display refuses it.
bool putTextOnClipboard(const std::string& text);

// The PNG image, and the file as a URI list and as a copied file for file managers.
ClipboardItem imageItem(std::string pngBytes, const std::filesystem::path* file);
ClipboardItem fileItem(const std::filesystem::path& file);
// Several files at once, in order.
ClipboardItem filesItem(std::span<const std::filesystem::path> files);

}  // namespace kovane::native::gtk
