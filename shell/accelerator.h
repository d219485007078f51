#pragma once

// Accelerator texts as the settings and menus write them ("CommandOrControl+Alt+1"): modifier
// names and one key joined by "+", read without regard to case, and their GTK form
// ("<Control><Alt>1") for menus and global key grabs.

#include <expected>
#include <string>
#include <string_view>

namespace kovane::shell {

struct Accelerator {
  bool control = false;
  bool alt = false;
  bool shift = false;
  bool super = false;
  std::string key;  // GDK key name: "a", "1", "F5", "comma", "Page_Up"

  std::string gtk_text() const;
  bool operator==(const Accelerator&) const = default;
};

std::expected<Accelerator, std::string> parse_accelerator_text(std::string_view text);

}  // namespace kovane::shell
