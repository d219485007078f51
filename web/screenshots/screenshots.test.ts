import { describe, expect, it } from "vitest";

import type { Screenshot } from "../data/types";
import { copiedTextDescription, screenshotFacts, screenshotsSubtitle } from "./screenshot_view";

const shot = (fields: Partial<Screenshot> = {}): Screenshot => ({
  id: "s1",
  file_path: "/home/me/Pictures/a.png",
  title: "Shot",
  width: 2880,
  height: 1800,
  file_size: 1_200_000,
  format: "png",
  thumbnail_path: null,
  file_exists: true,
  created_at: "2026-01-05T09:00:00.000Z",
  ...fields,
});

describe("screenshots library", () => {
  it.each([
    { list: [], filter: "", failed: false, text: "0 screenshots · 0 B" },
    { list: [shot()], filter: "", failed: false, text: "1 screenshot · 1.2 MB" },
    { list: Array.from({ length: 12 }, () => shot({ file_size: 100 })), filter: "x", failed: false, text: "12 results · 1.2 KB" },
    { list: Array.from({ length: 1234 }, () => shot({ file_size: 0 })), filter: "", failed: false, text: "1,234 screenshots · 0 B" },
    { list: undefined, filter: "", failed: true, text: "Couldn't load screenshots" },
    { list: undefined, filter: "", failed: false, text: "Loading…" },
  ])("subtitle “$text”", ({ list, filter, failed, text }) => {
    expect(screenshotsSubtitle(list, filter, failed)).toBe(text);
  });

  it("writes a card's facts", () => {
    expect(screenshotFacts(shot())).toBe("2880 × 1800 • PNG • 1.2 MB");
  });

  it.each([
    { text: "first line\nsecond line", description: "first line" },
    { text: "x".repeat(80), description: "x".repeat(60) },
    { text: "windows\r\nline", description: "windows" },
    { text: "", description: "" },
  ])("copied text “$description”", ({ text, description }) => {
    expect(copiedTextDescription(text)).toBe(description);
  });
});
