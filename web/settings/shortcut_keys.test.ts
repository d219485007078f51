import { describe, expect, it } from "vitest";

import { shortcutSymbols } from "./shortcut_keys";

describe("shortcutSymbols", () => {
  it.each([
    ["CommandOrControl+Alt+1", ["Ctrl", "Alt", "1"]],
    ["Shift+Super+Option+R", ["Alt", "Shift", "Super", "R"]],
    ["Command+Shift+Space", ["Shift", "Super", "Space"]],
    ["Alt+Escape", ["Alt", "Esc"]],
    ["Meta+Backspace", ["Super", "Backspace"]],
    ["F5", ["F5"]],
    ["", []],
  ])("%s", (accelerator, expected) => {
    expect(shortcutSymbols(accelerator)).toEqual(expected);
  });
});
