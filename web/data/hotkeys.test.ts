import { describe, expect, it } from "vitest";

import { hotkeyMatches, parseCombination, type KeyPress } from "./hotkeys";

const press = (key: string, modifiers: Partial<KeyPress> = {}): KeyPress => ({
  key,
  metaKey: false,
  ctrlKey: false,
  shiftKey: false,
  altKey: false,
  ...modifiers,
});
const nowhere = { typing: false, control: false };

describe("hotkeyMatches", () => {
  it.each([
    { combo: "mod+k", key: press("k", { ctrlKey: true }), focus: nowhere, inputs: false, expected: true },
    { combo: "mod+k", key: press("k", { metaKey: true }), focus: nowhere, inputs: false, expected: true },
    { combo: "mod+k", key: press("k"), focus: nowhere, inputs: false, expected: false },
    { combo: "mod+k", key: press("k", { ctrlKey: true }), focus: { typing: true, control: false }, inputs: true, expected: true },
    { combo: "mod+f", key: press("f", { ctrlKey: true }), focus: { typing: true, control: false }, inputs: false, expected: false },
    { combo: "shift+mod+z", key: press("Z", { ctrlKey: true, shiftKey: true }), focus: nowhere, inputs: false, expected: true },
    { combo: "mod+z", key: press("Z", { ctrlKey: true, shiftKey: true }), focus: nowhere, inputs: false, expected: false },
    { combo: "space", key: press(" "), focus: nowhere, inputs: false, expected: true },
    { combo: "s", key: press("s"), focus: { typing: false, control: true }, inputs: false, expected: false },
    { combo: "mod+k", key: press("k", { ctrlKey: true }), focus: { typing: false, control: true }, inputs: false, expected: true },
    { combo: "escape", key: press("Escape"), focus: nowhere, inputs: true, expected: true },
    { combo: "backspace", key: press("Backspace", { altKey: true }), focus: nowhere, inputs: false, expected: false },
  ])("$combo against $key.key", ({ combo, key, focus, inputs, expected }) => {
    expect(hotkeyMatches(parseCombination(combo), key, focus, inputs)).toBe(expected);
  });
});
