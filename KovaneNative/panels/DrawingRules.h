#pragma once

// The drawing overlay's palette and keys.

#include <array>
#include <string_view>

namespace kovane::native::panels {

struct PaletteColour {
  std::string_view name;
  double red = 0;
  double green = 0;
  double blue = 0;
};

inline constexpr std::array<PaletteColour, 5> kDrawingPalette{{{"Red", 1.0, 0.23, 0.19},
                                                               {"Yellow", 1.0, 0.8, 0.0},
                                                               {"Blue", 0.04, 0.52, 1.0},
                                                               {"Green", 0.19, 0.82, 0.35},
                                                               {"White", 1.0, 1.0, 1.0}}};
inline constexpr double kStrokeWidth = 5;

enum class DrawingKeyAction { undo, clear, pickColour, finish, passOn };

struct DrawingKey {
  DrawingKeyAction action = DrawingKeyAction::passOn;
  int colourIndex = 0;  // for pickColour
};

// The first rule that matches: Ctrl+Z undoes; C clears (with any modifiers); 1 to 5 pick a colour
// (with any modifiers); Escape asks to finish; anything else is not the overlay's.
DrawingKey drawingKey(std::string_view characters, bool control, bool escape);

}  // namespace kovane::native::panels
