/*
 * Works out scrolling, pace and panel placement as plain functions over values and a
 * TeleprompterState that the caller owns. Timer ticks enter through advance and key presses
 * through handleTeleprompterKey; both change the offset only through clampOffset, so it stays
 * between 0 and the layout height passed in. The speed depends on the state's word count, so that
 * has to be set before automatic scrolling moves anything.
 */
#include "panels/TeleprompterRules.h"

#include <cmath>
#include <cstdlib>

#include <fmt/format.h>
#include <glib.h>

namespace kovane::native::panels {
namespace {

// One line counts as 1.3 font sizes: at 32 points an arrow key moves 41.6 points and a page key
// 166.4.
constexpr double kLineFactor = 1.3;

bool isWordCharacter(gunichar c) {
  switch (g_unichar_type(c)) {
    case G_UNICODE_LOWERCASE_LETTER:
    case G_UNICODE_MODIFIER_LETTER:
    case G_UNICODE_OTHER_LETTER:
    case G_UNICODE_TITLECASE_LETTER:
    case G_UNICODE_UPPERCASE_LETTER:
    case G_UNICODE_SPACING_MARK:
    case G_UNICODE_ENCLOSING_MARK:
    case G_UNICODE_NON_SPACING_MARK:
    case G_UNICODE_DECIMAL_NUMBER:
    case G_UNICODE_LETTER_NUMBER:
    case G_UNICODE_OTHER_NUMBER: return true;
    default: return false;
  }
}

void scrollBy(TeleprompterState& state, double distance, double layoutHeight) {
  state.offset = clampOffset(state.offset + distance, layoutHeight);
}

}  // namespace

double clampPace(double wordsPerMinute) {
  // An infinite pace also becomes 140, not the nearer limit.
  if (!std::isfinite(wordsPerMinute)) return 140;
  return std::min(std::max(wordsPerMinute, 60.0), 300.0);
}

double clampFontSize(double points) {
  if (!std::isfinite(points)) return 32;
  return std::min(std::max(points, 16.0), 96.0);
}

double clampOffset(double candidate, double layoutHeight) {
  if (!std::isfinite(candidate)) candidate = 0;
  return std::min(std::max(candidate, 0.0), std::max(0.0, layoutHeight));
}

std::int64_t wordCount(std::string_view text) {
  std::int64_t words = 0;
  bool inPiece = false;
  bool pieceHasWordCharacter = false;
  const char* p = text.data();
  const char* end = text.data() + text.size();
  while (p < end) {
    // The validated read returns -1 for a malformed sequence and -2 for one cut off by the end of
    // the text; stepping one byte then keeps the loop moving and inside the text.
    gunichar c = g_utf8_get_char_validated(p, end - p);
    const char* next = nullptr;
    if (c == static_cast<gunichar>(-1) || c == static_cast<gunichar>(-2)) {
      // A stray byte is part of a piece but no letter.
      c = 0xFFFD;
      next = p + 1;
    } else {
      next = g_utf8_next_char(p);
    }
    if (g_unichar_isspace(c)) {
      // A piece is counted when the white space after it is reached. "one - two" gives 2, because
      // the lone dash holds no word character.
      if (inPiece && pieceHasWordCharacter) ++words;
      inPiece = false;
      pieceHasWordCharacter = false;
    } else {
      inPiece = true;
      pieceHasWordCharacter = pieceHasWordCharacter || isWordCharacter(c);
    }
    p = next;
  }
  // Text need not end in white space, so the last piece is counted here.
  if (inPiece && pieceHasWordCharacter) ++words;
  return words;
}

std::optional<Rect> restoredPanelFrame(const Rect& saved, const std::vector<Rect>& visibleFrames) {
  if (saved.width < kTeleprompterMinWidth || saved.height < kTeleprompterMinHeight) return std::nullopt;
  const double area = saved.width * saved.height;
  for (const auto& visible : visibleFrames) {
    const Rect common = intersection(visible, saved);
    // Shares on two screens are not added up. A 560 x 220 panel with 280 points of its width on
    // one screen passes with exactly half, 61600 of 123200.
    if (common.width > 0 && common.height > 0 && common.width * common.height >= area / 2) return saved;
  }
  return std::nullopt;
}

Rect defaultTeleprompterFrame(const Rect& screenFrame, const Rect& visibleFrame) {
  constexpr double kWidth = 560;
  constexpr double kHeight = 220;
  return Rect{nearest(midX(screenFrame) - kWidth / 2), minY(visibleFrame) + 8, kWidth, kHeight};
}

std::string rectText(const Rect& rect) {
  // A doubled brace prints one brace, so the five before x are two printed braces and the start of
  // the placeholder.
  return fmt::format("{{{{{}, {}}}, {{{}, {}}}}}", rect.x, rect.y, rect.width, rect.height);
}

Rect rectFromText(std::string_view text) {
  double numbers[4] = {0, 0, 0, 0};
  int found = 0;
  // strtod reads up to a terminating zero, which a string_view does not promise, hence the copy.
  const std::string copy(text);
  const char* p = copy.c_str();
  while (*p != '\0' && found < 4) {
    if ((*p >= '0' && *p <= '9') || *p == '-' || *p == '+' || *p == '.') {
      char* end = nullptr;
      const double value = std::strtod(p, &end);
      // A lone sign or dot parses as nothing and leaves end at p; the step below then skips it, so
      // the loop cannot hang.
      if (end != p) {
        numbers[found++] = value;
        p = end;
        continue;
      }
    }
    ++p;
  }
  if (found < 4) return Rect{};
  return Rect{numbers[0], numbers[1], numbers[2], numbers[3]};
}

double scrollSpeed(double layoutHeight, std::int64_t words, double wordsPerMinute) {
  if (words <= 0 || wordsPerMinute <= 0 || layoutHeight <= 0) return 0;
  // 280 words at 140 a minute take 120 seconds, so a layout 2400 points high moves at 20 points a
  // second.
  return layoutHeight / (static_cast<double>(words) / wordsPerMinute * 60);
}

void advance(TeleprompterState& state, double dt, double layoutHeight) {
  if (state.mode == TeleprompterMode::manual || !state.playing()) return;
  // Written as a negated range so that a NaN dt is dropped as well.
  if (!(dt > 0 && dt < 1.5)) return;
  state.offset = clampOffset(state.offset + dt * scrollSpeed(layoutHeight, state.words, state.wpm), layoutHeight);
}

bool handleTeleprompterKey(TeleprompterState& state, TeleprompterKey key, std::string_view characters, double fontSize,
                           double layoutHeight) {
  const double line = kLineFactor * fontSize;
  switch (key) {
    // Flips only the user's own pause: while the recording is paused, playing() stays false
    // whatever this key does.
    case TeleprompterKey::space: state.userPaused = !state.userPaused; return true;
    case TeleprompterKey::pageUp: scrollBy(state, -4 * line, layoutHeight); return true;
    case TeleprompterKey::pageDown: scrollBy(state, 4 * line, layoutHeight); return true;
    case TeleprompterKey::down: scrollBy(state, line, layoutHeight); return true;
    case TeleprompterKey::up: scrollBy(state, -line, layoutHeight); return true;
    case TeleprompterKey::other: break;
  }
  if (characters == "+" || characters == "=") {
    // The clamp can shorten a step: 295 goes up to 300, and the next step down gives 290.
    state.wpm = clampPace(state.wpm + 10);
    return true;
  }
  if (characters == "-") {
    state.wpm = clampPace(state.wpm - 10);
    return true;
  }
  return false;
}

TeleprompterControls teleprompterControls(const TeleprompterState& state) {
  TeleprompterControls out;
  out.playHidden = state.mode == TeleprompterMode::manual;
  out.playSymbol = state.playing() ? "pause.fill" : "play.fill";
  // The recording's pause is named first, even when the user has paused too.
  if (state.recordingPaused) {
    out.playTooltip = "Paused with the recording";
  } else {
    out.playTooltip = state.playing() ? "Pause scrolling" : "Resume scrolling";
  }
  // The fraction is cut off, not rounded: 145.9 shows as 145 wpm.
  out.paceText = state.mode == TeleprompterMode::manual
                     ? "Manual"
                     : fmt::format("{} wpm", static_cast<std::int64_t>(std::trunc(state.wpm)));
  return out;
}

}  // namespace kovane::native::panels
