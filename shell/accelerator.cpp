/*
 * Turns accelerator text into modifier flags plus a GDK key name, and writes that back in GTK's
 * form. The parser trims the text, splits it at "+", takes every part but the last as a modifier
 * and looks the last one up as the key. The first part that fits neither role ends the parse with
 * a message quoting it or the whole text. Since aliases collapse into the same flags and key
 * names, two spellings of one shortcut compare equal.
 */
#include "shell/accelerator.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <utility>
#include <vector>

#include <fmt/format.h>

namespace kovane::shell {
namespace {

// The character goes through unsigned char because std::tolower is undefined for negative values.
std::string lower(std::string_view text) {
  std::string out(text);
  std::ranges::transform(out, out.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

// Returns a view into the caller's text, so it must not outlive that text.
std::string_view trim(std::string_view text) {
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
  return text;
}

// Key names (lower-cased) and the GDK names they stand for: every key the settings accept must
// be here, or a saved shortcut could never be grabbed. Letters, digits, F-keys and numpad digits
// are handled apart.
constexpr std::array<std::pair<std::string_view, std::string_view>, 83> kNamedKeys{{
    {"space", "space"},
    {"enter", "Return"},
    {"return", "Return"},
    {"tab", "Tab"},
    {"backspace", "BackSpace"},
    {"delete", "Delete"},
    {"del", "Delete"},
    {"insert", "Insert"},
    {"home", "Home"},
    {"end", "End"},
    {"pageup", "Page_Up"},
    {"pagedown", "Page_Down"},
    {"escape", "Escape"},
    {"esc", "Escape"},
    {"up", "Up"},
    {"down", "Down"},
    {"left", "Left"},
    {"right", "Right"},
    {"arrowup", "Up"},
    {"arrowdown", "Down"},
    {"arrowleft", "Left"},
    {"arrowright", "Right"},
    {"minus", "minus"},
    {"equal", "equal"},
    {"plus", "plus"},
    {"bracketleft", "bracketleft"},
    {"bracketright", "bracketright"},
    {"backslash", "backslash"},
    {"semicolon", "semicolon"},
    {"quote", "apostrophe"},
    {"comma", "comma"},
    {"period", "period"},
    {"slash", "slash"},
    {"backquote", "grave"},
    {"-", "minus"},
    {"=", "equal"},
    {"[", "bracketleft"},
    {"]", "bracketright"},
    {"\\", "backslash"},
    {";", "semicolon"},
    {"'", "apostrophe"},
    {",", "comma"},
    {".", "period"},
    {"/", "slash"},
    {"`", "grave"},
    {"!", "exclam"},
    {"\"", "quotedbl"},
    {"#", "numbersign"},
    {"$", "dollar"},
    {"%", "percent"},
    {"&", "ampersand"},
    {"(", "parenleft"},
    {")", "parenright"},
    {"*", "asterisk"},
    {":", "colon"},
    {"<", "less"},
    {">", "greater"},
    {"?", "question"},
    {"@", "at"},
    {"^", "asciicircum"},
    {"_", "underscore"},
    {"{", "braceleft"},
    {"|", "bar"},
    {"}", "braceright"},
    {"~", "asciitilde"},
    {"printscreen", "Print"},
    {"capslock", "Caps_Lock"},
    {"numlock", "Num_Lock"},
    {"scrolllock", "Scroll_Lock"},
    {"pause", "Pause"},
    {"numpadadd", "KP_Add"},
    {"numpadsubtract", "KP_Subtract"},
    {"numpadmultiply", "KP_Multiply"},
    {"numpaddivide", "KP_Divide"},
    {"numpaddecimal", "KP_Decimal"},
    {"numpadenter", "KP_Enter"},
    {"numpadequal", "KP_Equal"},
    {"audiovolumeup", "XF86AudioRaiseVolume"},
    {"audiovolumedown", "XF86AudioLowerVolume"},
    {"audiovolumemute", "XF86AudioMute"},
    {"mediaplaypause", "XF86AudioPlay"},
    {"mediatracknext", "XF86AudioNext"},
    {"mediatrackprevious", "XF86AudioPrev"},
}};

// Tries the patterned names first (single characters, key codes, numpad digits, F-keys) and then
// the table. Matching uses the lower-cased copy, while the error quotes the part as it was
// written.
std::expected<std::string, std::string> key_name(std::string_view part) {
  const std::string key = lower(part);
  if (key.size() == 1 && std::isalpha(static_cast<unsigned char>(key[0]))) return key;
  if (key.size() == 1 && std::isdigit(static_cast<unsigned char>(key[0]))) return key;
  // Physical key codes as a keyboard event names them: "KeyA", "Digit1".
  if (key.size() == 4 && key.starts_with("key") && std::isalpha(static_cast<unsigned char>(key[3]))) {
    return std::string(1, key[3]);
  }
  if (key.size() == 6 && key.starts_with("digit") && std::isdigit(static_cast<unsigned char>(key[5]))) {
    return std::string(1, key[5]);
  }
  // "Numpad7" becomes "KP_7"; longer names such as "NumpadAdd" fall through to the table.
  if (key.size() == 7 && key.starts_with("numpad") && std::isdigit(static_cast<unsigned char>(key[6]))) {
    return fmt::format("KP_{}", key[6]);
  }
  if (key.size() >= 2 && key.size() <= 3 && key[0] == 'f' &&
      std::all_of(key.begin() + 1, key.end(), [](unsigned char c) { return std::isdigit(c); })) {
    // At most two digits get here, so std::stoi cannot overflow. "F05" and "F25" fail the next
    // test and end as unknown keys.
    const int number = std::stoi(key.substr(1));
    if (number >= 1 && number <= 24 && key[1] != '0') return fmt::format("F{}", number);
  }
  for (const auto& [name, gdk] : kNamedKeys) {
    if (name == key) return std::string(gdk);
  }
  return std::unexpected(fmt::format("unknown key `{}`", part));
}

// Sets the modifier named by `part`; false when it is no modifier.
bool apply_modifier(Accelerator& accelerator, std::string_view part) {
  const std::string name = lower(part);
  // The combined names set Control here, whereas "command" or "cmd" alone sets Super further down.
  // Repeating a modifier changes nothing, as the flag is simply set again.
  if (name == "commandorcontrol" || name == "cmdorctrl" || name == "commandorctrl" || name == "cmdorcontrol" ||
      name == "control" || name == "ctrl") {
    accelerator.control = true;
  } else if (name == "alt" || name == "option") {
    accelerator.alt = true;
  } else if (name == "shift") {
    accelerator.shift = true;
  } else if (name == "super" || name == "meta" || name == "command" || name == "cmd") {
    accelerator.super = true;
  } else {
    return false;
  }
  return true;
}

}  // namespace

// The modifiers come out in a fixed order whatever order they were typed in: "Shift+Ctrl+A" and
// "Ctrl+Shift+A" both give "<Control><Shift>a".
std::string Accelerator::gtk_text() const {
  std::string text;
  if (control) text += "<Control>";
  if (alt) text += "<Alt>";
  if (shift) text += "<Shift>";
  if (super) text += "<Super>";
  return text + key;
}

std::expected<Accelerator, std::string> parse_accelerator_text(std::string_view text) {
  const std::string_view whole = trim(text);
  // Past this point the text is not empty, so `whole.size() - 1` in the loop cannot wrap around.
  if (whole.empty()) return std::unexpected(std::string("empty accelerator"));

  std::vector<std::string_view> parts;
  std::size_t start = 0;
  while (true) {
    // Traced for "Control++": the "+" at 7 ends the part "Control" and start becomes 8; the "+" at
    // 8 is both last and at start, so it is kept as the key. For "Control+" the "+" at 7 is last
    // but start is 0, so it separates, and an empty last part follows.
    std::size_t plus = whole.find('+', start);
    // A "+" that ends the text is the key itself ("Control++").
    if (plus == whole.size() - 1 && plus == start) plus = std::string_view::npos;
    parts.push_back(trim(whole.substr(start, plus == std::string_view::npos ? std::string_view::npos : plus - start)));
    if (plus == std::string_view::npos) break;
    start = plus + 1;
  }

  Accelerator accelerator;
  // Stops before the last part, which is the key; a lone "F5" skips the loop and has no modifiers.
  for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
    if (parts[i].empty()) return std::unexpected(fmt::format("accelerator `{}` has an empty part", whole));
    if (!apply_modifier(accelerator, parts[i])) {
      return std::unexpected(fmt::format("unknown modifier `{}` in accelerator `{}`", parts[i], whole));
    }
  }
  const std::string_view last = parts.back();
  if (last.empty()) return std::unexpected(fmt::format("accelerator `{}` has no key", whole));
  // The probe is thrown away: it serves to learn whether the last part is a modifier name, as in
  // "Control+Alt", which has no key to press.
  if (Accelerator probe; apply_modifier(probe, last)) {
    return std::unexpected(fmt::format("accelerator `{}` has no key", whole));
  }
  // The table lists this key as "plus" and not by its sign, so a kept "+" is renamed before the
  // lookup.
  auto key = key_name(last == "+" ? std::string_view("plus") : last);
  if (!key) return std::unexpected(key.error());
  accelerator.key = std::move(*key);
  return accelerator;
}

}  // namespace kovane::shell
