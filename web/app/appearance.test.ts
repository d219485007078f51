import { afterEach, describe, expect, it, vi } from "vitest";

import { launchTheme, resolveAppearance } from "./appearance";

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

describe("launchTheme", () => {
  afterEach(() => vi.unstubAllGlobals());

  // What the shell put on the root element; anything else is not a theme.
  it.each([
    { given: "dark", expected: "dark" },
    { given: "light", expected: "light" },
    { given: "system", expected: "system" },
    { given: "Dark", expected: undefined },
    { given: "", expected: undefined },
    { given: undefined, expected: undefined },
  ])("data-theme $given", ({ given, expected }) => {
    vi.stubGlobal("document", { documentElement: { dataset: given === undefined ? {} : { theme: given } } });
    expect(launchTheme()).toBe(expected);
  });
});
