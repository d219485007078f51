/*
 * Checks how a shortcut typed as text is turned into the accelerator text GTK reads. Each text
 * goes through parse_accelerator_text, which gives either a combination or an error. The
 * combination is compared through gtk_text() or directly with another one, and the error by the
 * reason it contains. No window or display is used.
 */
#include <gtest/gtest.h>

#include "shell/accelerator.h"

namespace kovane::shell {
namespace {

TEST(Accelerator, TranslatesToGtkAccelerators) {
  struct Case {
    const char* text;
    const char* gtk;
  };
  // Modifiers come out in a fixed order, so "Shift + Alt + 9" gives Alt first, and a repeated one
  // counts once. Command alone means Super, while CommandOrControl means Control. In "Ctrl++" the
  // last plus is the key itself.
  const Case cases[] = {
      {"CommandOrControl+Alt+1", "<Control><Alt>1"},
      {"CmdOrCtrl+Shift+S", "<Control><Shift>s"},
      {"commandorcontrol+alt+shift+d", "<Control><Alt><Shift>d"},
      {"Control+Option+Space", "<Control><Alt>space"},
      {"Super+F12", "<Super>F12"},
      {"Meta+Tab", "<Super>Tab"},
      {"Command+Q", "<Super>q"},
      {"CommandOrControl+Comma", "<Control>comma"},
      {"CommandOrControl+Q", "<Control>q"},
      {"Alt+Shift+PageDown", "<Alt><Shift>Page_Down"},
      {"Ctrl+Backquote", "<Control>grave"},
      {"Ctrl+Quote", "<Control>apostrophe"},
      {"Alt+Enter", "<Alt>Return"},
      {"Alt+Escape", "<Alt>Escape"},
      {"Ctrl+ArrowUp", "<Control>Up"},
      {"Ctrl+Left", "<Control>Left"},
      {"Ctrl+KeyA", "<Control>a"},
      {"Ctrl+Digit7", "<Control>7"},
      {"Ctrl+BracketLeft", "<Control>bracketleft"},
      {"Ctrl+Plus", "<Control>plus"},
      {"Ctrl++", "<Control>plus"},
      {"Ctrl+,", "<Control>comma"},
      {"F24", "F24"},
      {"Ctrl+Numpad1", "<Control>KP_1"},
      {"Ctrl+NumpadAdd", "<Control>KP_Add"},
      {"Ctrl+PrintScreen", "<Control>Print"},
      {"MediaPlayPause", "XF86AudioPlay"},
      {"Ctrl+!", "<Control>exclam"},
      {" Shift + Alt + 9 ", "<Alt><Shift>9"},
      {"Alt+Alt+1", "<Alt>1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto parsed = parse_accelerator_text(c.text);
    ASSERT_TRUE(parsed) << parsed.error();
    EXPECT_EQ(parsed->gtk_text(), c.gtk);
  }
}

TEST(Accelerator, RefusesTextsWithoutExactlyOneKnownKey) {
  struct Case {
    const char* text;
    const char* reason;
  };
  // Only the last part can be the key, and what stands before it must be a modifier. That is why
  // "Ctrl+1+2" is refused over the 1 and not the 2.
  const Case cases[] = {
      {"", "empty accelerator"},
      {"   ", "empty accelerator"},
      {"CommandOrControl+Alt", "has no key"},
      {"Shift", "has no key"},
      {"Ctrl+Alt+", "has no key"},
      {"Ctrl++Alt+1", "has an empty part"},
      {"Hyper+1", "unknown modifier `Hyper`"},
      {"Ctrl+1+2", "unknown modifier `1`"},
      {"Ctrl+F0", "unknown key `F0`"},
      {"Ctrl+F25", "unknown key `F25`"},
      {"Ctrl+F01", "unknown key `F01`"},
      {"Ctrl+Numpad10", "unknown key `Numpad10`"},
      {"Ctrl+é", "unknown key"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto parsed = parse_accelerator_text(c.text);
    ASSERT_FALSE(parsed) << parsed->gtk_text();
    EXPECT_NE(parsed.error().find(c.reason), std::string::npos) << parsed.error();
  }
}

TEST(Accelerator, SpellingsOfOneCombinationParseAlike) {
  auto a = parse_accelerator_text("CommandOrControl+Alt+Shift+C");
  auto b = parse_accelerator_text("shift+ctrl+option+c");
  ASSERT_TRUE(a && b);
  // Compares the parsed combinations, so the order, the letter case and the spelling of modifiers
  // must leave no trace in them.
  EXPECT_EQ(*a, *b);
}

}  // namespace
}  // namespace kovane::shell
