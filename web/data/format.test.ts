import { describe, expect, it } from "vitest";

import {
  baseName,
  expandFileNameTemplate,
  formatBitrate,
  formatBytes,
  formatDateTime,
  formatDuration,
  formatDurationTenths,
  formatMinutes,
  formatRelativeDate,
  middleEllipsis,
  titleParts,
  resolutionLabel,
} from "./format";

describe("durations", () => {
  it.each([
    [75, false, "01:15"],
    [3600, false, "01:00:00"],
    [59.99, false, "00:59"],
    [-5, false, "00:00"],
    [Number.NaN, false, "00:00"],
    [Number.POSITIVE_INFINITY, false, "00:00"],
    [5, true, "00:00:05"],
    [36_000 * 10 + 61, false, "100:01:01"],
  ])("formatDuration(%s, %s) = %s", (seconds, force, expected) => {
    expect(formatDuration(seconds, force)).toBe(expected);
  });

  it.each([
    [75.96, "01:15.9"],
    [2.3, "00:02.3"],
    [0.05, "00:00.0"],
    [-1, "00:00.0"],
  ])("formatDurationTenths(%s) = %s", (seconds, expected) => {
    expect(formatDurationTenths(seconds)).toBe(expected);
  });
});

describe("sizes and rates", () => {
  it.each([
    [0, "0 B"],
    [-3, "0 B"],
    [999, "999 B"],
    [1000, "1 KB"],
    [1500, "1.5 KB"],
    [99_950, "100 KB"],
    [1_000_000, "1 MB"],
    [12_345_678, "12.3 MB"],
    [123_456_789, "123 MB"],
    [5e15, "5000 TB"],
  ])("formatBytes(%s) = %s", (bytes, expected) => {
    expect(formatBytes(bytes)).toBe(expected);
  });

  it("formats bytes with more decimals on request", () => {
    expect(formatBytes(1_234_567, 2)).toBe("1.23 MB");
  });

  it.each([
    [0, "0 kbps"],
    [640_400, "640 kbps"],
    [8_000_000, "8 Mbps"],
    [12_500_000, "12.5 Mbps"],
  ])("formatBitrate(%s) = %s", (bits, expected) => {
    expect(formatBitrate(bits)).toBe(expected);
  });

  it.each([
    [0, "0 min"],
    [45.7, "45 min"],
    [61, "1 h 1 min"],
    [119.4, "1 h 59 min"],
    [119.6, "2 h"],
    [150, "2 h"],
  ])("formatMinutes(%s) = %s", (minutes, expected) => {
    expect(formatMinutes(minutes)).toBe(expected);
  });

  it.each([
    [5120, 2880, "5K"],
    [3840, 2160, "4K"],
    [2560, 1440, "1440p"],
    [1080, 1920, "1080p"],
    [1280, 800, "720p"],
    [854, 480, "480p"],
    [960, 540, "480p"],
    [1024, 576, "480p"],
    [1919, 1079, "720p"],
    [640, 479, "640 × 479"],
    [640, 360, "640 × 360"],
    [0, 1080, "—"],
  ])("resolutionLabel(%s, %s) = %s", (width, height, expected) => {
    expect(resolutionLabel(width, height)).toBe(expected);
  });
});

describe("dates", () => {
  const now = new Date(2026, 0, 5, 15, 7, 30);
  const at = (hours: number, minutes: number, day = 5) => new Date(2026, 0, day, hours, minutes);

  it.each([
    { name: "30 seconds ago", value: new Date(now.getTime() - 30_000), expected: "Just now" },
    { name: "59 minutes ago", value: new Date(now.getTime() - 59 * 60_000), expected: "59 min ago" },
    { name: "61 minutes ago", value: new Date(now.getTime() - 61 * 60_000), expected: "Today, 2:06 PM" },
    { name: "this morning", value: at(0, 5), expected: "Today, 12:05 AM" },
    { name: "yesterday", value: at(21, 40, 4), expected: "Yesterday, 9:40 PM" },
    { name: "earlier", value: new Date(2025, 11, 24, 9, 0), expected: "Dec 24, 2025" },
    { name: "the future", value: new Date(2026, 0, 9, 9, 0), expected: "Jan 9, 2026" },
    { name: "an unparsable text", value: "not a date", expected: "—" },
  ])("formatRelativeDate of $name", ({ value, expected }) => {
    expect(formatRelativeDate(value, now)).toBe(expected);
  });

  it("formats a date with its time", () => {
    expect(formatDateTime(new Date(2026, 0, 5, 15, 7).toISOString())).toBe("Jan 5, 2026, 3:07 PM");
    expect(formatDateTime("garbage")).toBe("—");
  });

  it("fills date and time into a file name template", () => {
    expect(expandFileNameTemplate("Clip {date} at {time} {date}", new Date(2026, 0, 5, 9, 7, 3))).toBe(
      "Clip 2026-01-05 at 09-07-03 2026-01-05",
    );
  });
});

describe("names", () => {
  it.each([
    { name: "short", input: "clip.mp4", max: 32, expected: "clip.mp4" },
    { name: "long with an extension", input: `${"a".repeat(36)}.mp4`, max: 32, expected: `${"a".repeat(19)}…${"a".repeat(8)}.mp4` },
    { name: "a 60-character title", input: "T".repeat(23) + "x".repeat(23) + "E".repeat(14), max: 38, expected: `${"T".repeat(23)}…${"E".repeat(14)}` },
    { name: "a leading dot is no extension", input: `.${"b".repeat(40)}`, max: 20, expected: `.${"b".repeat(11)}…${"b".repeat(7)}` },
  ])("middleEllipsis keeps $name to the maximum", ({ input, max, expected }) => {
    const result = middleEllipsis(input, max);
    expect(result).toBe(expected);
    expect(result.length).toBeLessThanOrEqual(max);
  });

  it.each([
    { title: "Kovane Recording - 2026-03-01 09-41-07", head: "Kovane Recording - 2026-03-01", tail: " 09-41-07" },
    { title: "Demo 9.41 AM", head: "Demo", tail: " 9.41 AM" },
    { title: "Take 14:05", head: "Take", tail: " 14:05" },
    { title: "Quarterly demo", head: "Quarterly demo", tail: "" },
    { title: " 09-41", head: " 09-41", tail: "" },
  ])("a cut title keeps the time of “$title”", ({ title, head, tail }) => {
    expect(titleParts(title)).toEqual({ head, tail });
  });

  it.each([
    ["/home/u/Videos/clip.mp4", "clip.mp4"],
    ["clip.mp4", "clip.mp4"],
    ["/home/u/Videos/", "/home/u/Videos/"],
  ])("baseName(%s) = %s", (path, expected) => {
    expect(baseName(path)).toBe(expected);
  });
});
