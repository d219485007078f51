import { describe, expect, it } from "vitest";

import { shortcutSymbols } from "./shortcut_keys";

describe("shortcutSymbols", () => {
  it.each([
    ["CommandOrControl+Alt+1", ["⌥", "⌘", "1"]],
    ["Shift+CmdOrCtrl+Ctrl+Option+R", ["⌃", "⌥", "⇧", "⌘", "R"]],
    ["CommandOrControl+Shift+Space", ["⇧", "⌘", "Space"]],
    ["Alt+Escape", ["⌥", "Esc"]],
    ["F5", ["F5"]],
    ["", []],
  ])("%s", (accelerator, expected) => {
    expect(shortcutSymbols(accelerator)).toEqual(expected);
  });
});
