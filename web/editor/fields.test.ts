import { describe, expect, it } from "vitest";

import { fromCheck, readTime, secondsText, toCheck, toStep } from "./fields";

describe("typed times and slider values", () => {
  it.each([
    { text: "2.34", decimals: 1, read: { value: 2.3 } },
    { text: " 2.35 ", decimals: 1, read: { value: 2.4 } },
    { text: "2.345", decimals: 2, read: { value: 2.35 } },
    { text: "1.005", decimals: 2, read: { value: 1.01 } },
    { text: "-1", decimals: 1, read: { value: -1 } },
    { text: "abc", decimals: 1, read: { error: "Enter a number of seconds." } },
    { text: "", decimals: 2, read: { error: "Enter a number of seconds." } },
  ])("reads '$text' to $decimals decimals", ({ text, decimals, read }) => {
    expect(readTime(text, decimals)).toEqual(read);
  });

  it.each([
    { value: 0.30000000000000004, step: 0.1, stepped: 0.3 },
    { value: 0.26, step: 0.05, stepped: 0.25 },
    { value: 7.4, step: 0.5, stepped: 7.5 },
  ])("puts $value on a step of $step", ({ value, step, stepped }) => {
    expect(toStep(value, step)).toBe(stepped);
  });

  it("shows seconds with one decimal, or the word for none", () => {
    expect([secondsText(0, "Cut"), secondsText(0.3, "Cut"), secondsText(10, "Off")]).toEqual(["Cut", "0.3 s", "10.0 s"]);
  });
});

describe("the From and To of titles and marks", () => {
  it.each([
    { check: "from", start: 1, end: 3.3, value: 3.1, refusal: null },
    { check: "from", start: 1, end: 3.3, value: 3.2, refusal: "Must be before “To”." },
    { check: "from", start: 1, end: 3.3, value: -0.1, refusal: "Can't be negative." },
    { check: "to", start: 1.1, end: 3, value: 1.3, refusal: null },
    { check: "to", start: 1.1, end: 3, value: 1.2, refusal: "Show it for at least 0.2 s." },
    // The last time allowed is the duration rounded to a tenth.
    { check: "to", start: 1, end: 3, value: 10.0, refusal: null, duration: 9.96 },
    { check: "to", start: 1, end: 3, value: 10.1, refusal: "Past the end.", duration: 9.96 },
  ])("$check $value with $start–$end", ({ check, start, end, value, refusal, duration = 60 }) => {
    expect(check === "from" ? fromCheck(end)(value) : toCheck(start, duration)(value)).toBe(refusal);
  });
});
