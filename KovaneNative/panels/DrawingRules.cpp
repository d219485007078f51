/*
 * Turns one key press into the drawing overlay's action by trying fixed rules in order, without
 * any state.
 */
#include "panels/DrawingRules.h"

#include <cctype>
#include <charconv>
#include <string>

namespace kovane::native::panels {

DrawingKey drawingKey(std::string_view characters, bool control, bool escape) {
  std::string lower(characters);
  for (auto& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (lower == "z" && control) return {DrawingKeyAction::undo};
  if (lower == "c") return {DrawingKeyAction::clear};
  int n = 0;
  const auto [end, error] = std::from_chars(lower.data(), lower.data() + lower.size(), n);
  // The whole text must be a number within the palette: "3" gives index 2, while "3a" leaves end
  // short and "6" is past the five colours.
  if (!lower.empty() && error == std::errc() && end == lower.data() + lower.size() && n >= 1 &&
      n <= static_cast<int>(kDrawingPalette.size())) {
    return {DrawingKeyAction::pickColour, n - 1};
  }
  if (escape) return {DrawingKeyAction::finish};
  return {DrawingKeyAction::passOn};
}

}  // namespace kovane::native::panels
