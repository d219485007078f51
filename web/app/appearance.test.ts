import { afterEach, describe, expect, it, vi } from "vitest";

import { launchMotion, launchTheme, resolveAppearance } from "./appearance";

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

// What the shell put on the root element; anything else is not a choice.
describe.each([
  { mark: "theme", read: launchTheme, values: ["dark", "light", "system"], other: "Dark" },
  { mark: "motion", read: launchMotion, values: ["reduce", "full", "system"], other: "reduced" },
] as const)("the launch $mark", ({ mark, read, values, other }) => {
  afterEach(() => vi.unstubAllGlobals());

  it.each([
    ...values.map((value) => ({ given: value as string | undefined, expected: value as string | undefined })),
    { given: other, expected: undefined },
    { given: "", expected: undefined },
    { given: undefined, expected: undefined },
  ])("data-" + mark + " $given", ({ given, expected }) => {
    vi.stubGlobal("document", { documentElement: { dataset: given === undefined ? {} : { [mark]: given } } });
    expect(read()).toBe(expected);
  });
});
