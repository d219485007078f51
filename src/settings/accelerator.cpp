/*
 * Decides whether a shortcut text is an acceptable key combination, and applies that test to a
 * whole set of shortcuts. The text is cut at each "+", and the pieces are trimmed and upper-cased
 * before they are looked up, so the tables and helpers work on upper-case ASCII tokens. Pieces
 * before the last must be modifiers, and the last must be a key. The helpers keep no state and
 * nothing is registered or rewritten here: the answer is yes or no, or an error for the first bad
 * field.
 */
#include "settings/accelerator.h"

#include <algorithm>
#include <array>
#include <string>

#include <fmt/format.h>

#include "settings/shortcut_fields.h"

namespace kovane::settings {
namespace {

// Changes only the bytes a to z, whatever the locale, so the bytes of a multi-byte UTF-8 character
// pass through as they are.
std::string upper(std::string_view text) {
  std::string out(text);
  for (auto& c : out) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return out;
}

// The result is a view into the caller's text and must not outlive it. Text made of white space
// alone becomes empty, which is_valid_accelerator refuses.
std::string_view trim_ascii(std::string_view text) {
  const auto space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
  while (!text.empty() && space(text.front())) text.remove_prefix(1);
  while (!text.empty() && space(text.back())) text.remove_suffix(1);
  return text;
}

// Expects an upper-case token: "CTRL" matches, "Ctrl" would not. Several spellings of one modifier
// are listed, and nothing here reduces them to a single form.
bool is_modifier(std::string_view token) {
  static constexpr std::array<std::string_view, 12> kModifiers = {
      "ALT", "OPTION",  "CTRL",      "CONTROL",      "SHIFT",         "SUPER",
      "CMD", "COMMAND", "CMDORCTRL", "CMDORCONTROL", "COMMANDORCTRL", "COMMANDORCONTROL"};
  return std::find(kModifiers.begin(), kModifiers.end(), token) != kModifiers.end();
}

bool is_named_key(std::string_view token) {
  // Names must be stored in upper case, or no token would match them. The length is written out,
  // so it has to follow the list: with fewer names than 52 the rest would be empty views, and an
  // empty token would match.
  static constexpr std::array<std::string_view, 52> kNames = {"SPACE",
                                                              "ENTER",
                                                              "RETURN",
                                                              "TAB",
                                                              "BACKSPACE",
                                                              "DELETE",
                                                              "DEL",
                                                              "ESCAPE",
                                                              "ESC",
                                                              "INSERT",
                                                              "HOME",
                                                              "END",
                                                              "PAGEUP",
                                                              "PAGEDOWN",
                                                              "UP",
                                                              "DOWN",
                                                              "LEFT",
                                                              "RIGHT",
                                                              "ARROWUP",
                                                              "ARROWDOWN",
                                                              "ARROWLEFT",
                                                              "ARROWRIGHT",
                                                              "PRINTSCREEN",
                                                              "CAPSLOCK",
                                                              "NUMLOCK",
                                                              "SCROLLLOCK",
                                                              "PAUSE",
                                                              "PLUS",
                                                              "MINUS",
                                                              "EQUAL",
                                                              "COMMA",
                                                              "PERIOD",
                                                              "SLASH",
                                                              "BACKSLASH",
                                                              "SEMICOLON",
                                                              "QUOTE",
                                                              "BACKQUOTE",
                                                              "BRACKETLEFT",
                                                              "BRACKETRIGHT",
                                                              "NUMPADADD",
                                                              "NUMPADSUBTRACT",
                                                              "NUMPADMULTIPLY",
                                                              "NUMPADDIVIDE",
                                                              "NUMPADDECIMAL",
                                                              "NUMPADENTER",
                                                              "NUMPADEQUAL",
                                                              "AUDIOVOLUMEUP",
                                                              "AUDIOVOLUMEDOWN",
                                                              "AUDIOVOLUMEMUTE",
                                                              "MEDIAPLAYPAUSE",
                                                              "MEDIATRACKNEXT",
                                                              "MEDIATRACKPREVIOUS"};
  if (std::find(kNames.begin(), kNames.end(), token) != kNames.end()) return true;
  // F1 ... F24 and NUMPAD0 ... NUMPAD9.
  const auto number_after = [&](std::string_view prefix, int min, int max) {
    // substr throws when the start lies past the end, so min holds it inside the token. "F5" tried
    // against "NUMPAD" starts at 2, leaves no digits and fails.
    const auto digits = token.substr(std::min(prefix.size(), token.size()));
    if (!token.starts_with(prefix) || digits.empty() || digits.size() > 2) return false;
    // Refuses a leading zero such as "F05", while the single digit of "NUMPAD0" still passes.
    if (digits.size() == 2 && digits[0] == '0') return false;
    int n = 0;
    // At most two digits get here, so n stays below 100 and cannot overflow. For "F12" it is 1,
    // then 1 * 10 + 2 = 12, which lies within 1 to 24; "F25" gives 25 and fails.
    for (char c : digits) {
      if (c < '0' || c > '9') return false;
      n = n * 10 + (c - '0');
    }
    return n >= min && n <= max;
  };
  return number_after("F", 1, 24) || number_after("NUMPAD", 0, 9);
}

// Takes a trimmed, upper-case token. A single byte counts as a key when it is printable ASCII
// other than the space, so the space bar has to be written as SPACE.
bool is_key(std::string_view token) {
  if (token.size() == 1) {
    const unsigned char c = static_cast<unsigned char>(token[0]);
    return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || (c >= 0x21 && c <= 0x7E);
  }
  // Key codes as "KeyA" and "Digit1" are accepted too.
  if (token.size() == 4 && token.starts_with("KEY") && token[3] >= 'A' && token[3] <= 'Z') return true;
  if (token.size() == 6 && token.starts_with("DIGIT") && token[5] >= '0' && token[5] <= '9') return true;
  return is_named_key(token);
}

}  // namespace

// Without a "+" the text has to be one key: "F5" passes, and "Ctrl" alone fails because modifiers
// are not in the key tables. "Ctrl+Shift+A" becomes CTRL, SHIFT and A, and passes.
bool is_valid_accelerator(std::string_view accelerator) {
  if (accelerator.find('+') == std::string_view::npos) {
    const auto token = upper(trim_ascii(accelerator));
    return !token.empty() && is_key(token);
  }
  std::vector<std::string> tokens;
  std::size_t at = 0;
  while (true) {
    const auto next = accelerator.find('+', at);
    tokens.push_back(
        upper(trim_ascii(accelerator.substr(at, next == std::string_view::npos ? std::string_view::npos : next - at))));
    if (next == std::string_view::npos) break;
    // After a trailing "+" this equals the text's length, where substr still gives an empty piece
    // instead of throwing.
    at = next + 1;
  }
  for (std::size_t i = 0; i < tokens.size(); ++i) {
    // Empty pieces come from a leading, trailing or doubled "+". "Ctrl++" splits into CTRL and two
    // empty pieces, so the plus key has to be written as Plus.
    if (tokens[i].empty()) return false;
    const bool last = i + 1 == tokens.size();
    // "A+Ctrl" fails here at A; "Ctrl+Alt" gets past this line and fails on the next, since its
    // last piece is a modifier.
    if (!last && !is_modifier(tokens[i])) return false;
    if (last && (is_modifier(tokens[i]) || !is_key(tokens[i]))) return false;
  }
  return true;
}

// Reaches each text through the member pointer in kShortcutFields, so a shortcut absent from that
// table is not checked. The enabled flag is not consulted: the texts must be valid even while
// shortcuts are turned off.
AppStatus check_shortcut_accelerators(const ShortcutSettings& shortcuts) {
  for (const auto& field : kShortcutFields) {
    const auto& text = shortcuts.*field.member;
    // An empty text means no shortcut is set. is_valid_accelerator would refuse it, so it has to
    // be passed over first.
    if (text.empty() || is_valid_accelerator(text)) continue;
    return std::unexpected(AppError::invalid_request(
        fmt::format("The {} shortcut \"{}\" isn't a valid key combination.", field.label, text)));
  }
  return {};
}

}  // namespace kovane::settings
