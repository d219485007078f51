import { describe, expect, it } from "vitest";

import { resolveAppearance } from "./appearance";

describe("resolveAppearance", () => {
  it.each([
    { theme: "system", motion: "system", dark: true, reduce: true, expected: { isDark: true, reduceMotion: true } },
    { theme: undefined, motion: undefined, dark: false, reduce: false, expected: { isDark: false, reduceMotion: false } },
    { theme: "light", motion: "full", dark: true, reduce: true, expected: { isDark: false, reduceMotion: false } },
    { theme: "dark", motion: "reduce", dark: false, reduce: false, expected: { isDark: true, reduceMotion: true } },
  ] as const)("theme $theme, motion $motion, system dark $dark, reduce $reduce", ({ theme, motion, dark, reduce, expected }) => {
    expect(resolveAppearance(theme, motion, dark, reduce)).toEqual(expected);
  });
});
