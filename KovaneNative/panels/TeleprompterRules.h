#pragma once

// The teleprompter's rules without its window: clamps, the word count, the pace and offset
// arithmetic, the keys, the texts of its controls and where its panel goes. Frames are global
// points with a top-left origin.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bridge/Models.h"
#include "panels/Geometry.h"

namespace kovane::native::panels {

inline constexpr double kTeleprompterMinWidth = 240;
inline constexpr double kTeleprompterMinHeight = 120;

double clampPace(double wordsPerMinute);
double clampFontSize(double points);
// Into 0...layout height (a negative height counts as 0); not finite gives 0.
double clampOffset(double candidate, double layoutHeight);

// Pieces between Unicode white space that hold at least one letter, mark or digit.
std::int64_t wordCount(std::string_view text);

// The saved frame when it is at least 240 x 120 and at least half of it lies on one visible frame.
std::optional<Rect> restoredPanelFrame(const Rect& saved, const std::vector<Rect>& visibleFrames);

// 560 x 220, centred on the screen's frame, 8 points below the top of its visible frame.
Rect defaultTeleprompterFrame(const Rect& screenFrame, const Rect& visibleFrame);

// "{{x, y}, {w, h}}" and back; text that does not hold four numbers reads as the zero rectangle.
std::string rectText(const Rect& rect);
Rect rectFromText(std::string_view text);

// Points per second at which the whole layout passes in the reading time of the words.
double scrollSpeed(double layoutHeight, std::int64_t words, double wordsPerMinute);

// The state the scrolling rules change.
struct TeleprompterState {
  TeleprompterMode mode = TeleprompterMode::automatic;
  std::int64_t words = 0;
  double wpm = 140;
  bool userPaused = false;
  bool recordingPaused = false;
  double offset = 0;

  bool playing() const { return !userPaused && !recordingPaused; }
};

// One tick of automatic scrolling after dt seconds; gaps of 1.5 s or more are skipped.
void advance(TeleprompterState& state, double dt, double layoutHeight);

enum class TeleprompterKey { space, pageUp, pageDown, down, up, other };

// What a key does; false when it is not the teleprompter's. `characters` is the key's text
// ignoring modifiers.
bool handleTeleprompterKey(TeleprompterState& state, TeleprompterKey key, std::string_view characters, double fontSize,
                           double layoutHeight);

struct TeleprompterControls {
  bool playHidden = false;
  std::string playSymbol;
  std::string playTooltip;
  std::string paceText;
};

TeleprompterControls teleprompterControls(const TeleprompterState& state);

}  // namespace kovane::native::panels
