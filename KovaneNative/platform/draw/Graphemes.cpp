// User-perceived characters through Pango's text boundaries (Unicode extended grapheme clusters).
#include <pango/pango.h>

#include <vector>

#include "render/Unicode.h"

namespace kovane::native::render {

// Splits the text into views that borrow its bytes, so the text must outlive the result.
std::vector<std::string_view> graphemes(std::string_view text) {
  std::vector<std::string_view> out;
  if (text.empty()) return out;
  const glong chars = g_utf8_strlen(text.data(), static_cast<gssize>(text.size()));
  if (!g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr)) {
    // Not UTF-8: every byte counts as one character.
    for (std::size_t i = 0; i < text.size(); ++i) out.push_back(text.substr(i, 1));
    return out;
  }
  // Pango describes the positions between characters, both ends included, hence one more entry
  // than characters.
  std::vector<PangoLogAttr> attrs(static_cast<std::size_t>(chars) + 1);
  pango_get_log_attrs(text.data(), static_cast<int>(text.size()), -1, pango_language_get_default(), attrs.data(),
                      static_cast<int>(attrs.size()));
  std::size_t start = 0;
  const char* p = text.data();
  for (glong i = 1; i <= chars; ++i) {
    p = g_utf8_next_char(p);
    // A cluster ends only where a cursor may stand. For "e" followed by a combining accent,
    // position 1 is not such a place, so both characters come out as one 3-byte view.
    if (attrs[static_cast<std::size_t>(i)].is_cursor_position) {
      const auto at = static_cast<std::size_t>(p - text.data());
      out.push_back(text.substr(start, at - start));
      start = at;
    }
  }
  if (start < text.size()) out.push_back(text.substr(start));
  return out;
}

}  // namespace kovane::native::render
