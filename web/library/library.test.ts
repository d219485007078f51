import { describe, expect, it } from "vitest";

import type { Recording } from "../data/types";
import { recording } from "./test_fixtures";
import {
  gridLayout,
  libraryEmptyState,
  librarySubtitle,
  readViewMode,
  recordingCardHeight,
  sectionFromParam,
  sortRecordings,
  writeViewMode,
  type LibrarySort,
} from "./library_view";
import { trashDialogView } from "./move_to_trash_dialog";
import { clampSeek, mediaErrorMessage, playerDuration, playerKeyAction, setVolume, toggleMute } from "./player_logic";
import {
  codecName,
  factRows,
  fileVersion,
  folderOf,
  frameRateFact,
  parseStartTime,
  resolutionFact,
  sizeFact,
} from "./recording_facts";


describe("recordings library", () => {
  it.each([
    { param: "today", section: "today" },
    { param: "favorites", section: "favorites" },
    { param: "FAVORITES", section: "all" },
    { param: "bogus", section: "all" },
    { param: null, section: "all" },
  ])("section parameter $param", ({ param, section }) => {
    expect(sectionFromParam(param)).toBe(section);
  });

  const list = [
    recording({ id: "a", created_at: "2026-01-05T09:00:00.000Z", file_size: 10, camera_track_size: 1000, duration_seconds: 5 }),
    recording({ id: "b", created_at: "2026-01-07T09:00:00.000Z", file_size: 30, duration_seconds: 5 }),
    recording({ id: "c", created_at: "2026-01-06T09:00:00.000Z", file_size: 30, duration_seconds: 50 }),
    recording({ id: "d", created_at: "2026-01-05T09:00:00.000Z", file_size: 20, duration_seconds: 7 }),
  ];
  it.each([
    { sort: "newest", ids: "bcad" },
    { sort: "oldest", ids: "adcb" },
    // The camera track of "a" does not count; "b" and "c" tie and keep the host's order.
    { sort: "largest", ids: "bcda" },
    { sort: "longest", ids: "cdab" },
  ])("sorts by $sort", ({ sort, ids }) => {
    expect(sortRecordings(list, sort as LibrarySort).map((r) => r.id).join("")).toBe(ids);
    expect(list.map((r) => r.id).join("")).toBe("abcd");
  });

  it.each([
    { list: [recording({ file_size: 1_500_000 })], search: "demo", failed: false, text: "1 result · 1.5 MB" },
    { list: [], search: "zz", failed: false, text: "0 results · 0 B" },
    { list: Array.from({ length: 1234 }, () => recording({ file_size: 1000 })), search: "", failed: false, text: "1,234 recordings · 1.2 MB" },
    { list: [recording({ file_size: 5, camera_track_size: 1000 })], search: "", failed: false, text: "1 recording · 5 B" },
    { list: undefined, search: "", failed: true, text: "Couldn't load your library" },
    { list: undefined, search: "", failed: false, text: "Loading…" },
  ])("subtitle “$text”", ({ list: items, search, failed, text }) => {
    expect(librarySubtitle(items, search, failed)).toBe(text);
  });

  it.each([
    { section: "all", search: "x", title: "No results", description: "No recordings match “x”." },
    { section: "week", search: "x", title: "No results", description: "No recordings match “x” in this section." },
    { section: "favorites", search: "", title: "No favorites yet" },
    { section: "today", search: "", title: "Nothing recorded today" },
    { section: "week", search: "", title: "Nothing recorded this week" },
    { section: "all", search: "", title: "No recordings yet" },
  ] as const)("empty state in $section with “$search”", ({ section, search, title, ...rest }) => {
    const state = libraryEmptyState(section, search);
    expect(state.title).toBe(title);
    if ("description" in rest) expect(state.description).toBe(rest.description);
  });

  it.each([
    { stored: "list", mode: "list" },
    { stored: "LIST", mode: "grid" },
    { stored: null, mode: "grid" },
  ])("view mode stored as $stored opens the $mode", ({ stored, mode }) => {
    expect(readViewMode({ getItem: () => stored })).toBe(mode);
  });

  it("survives a storage that refuses", () => {
    const refusing = {
      getItem: () => {
        throw new Error("denied");
      },
      setItem: () => {
        throw new Error("full");
      },
    };
    expect(readViewMode(refusing)).toBe("grid");
    expect(() => writeViewMode(refusing, "list")).not.toThrow();
  });

  const options = { minItemWidth: 240, columnGap: 16, rowGap: 16, itemHeight: recordingCardHeight };
  it.each([
    { width: 1000, count: 10, columns: 3, columnWidth: 322.667, rowHeight: 246, rows: 4 },
    { width: 1015, count: 10, columns: 4, columnWidth: 241.75, rowHeight: 200, rows: 3 },
    { width: 240, count: 2, columns: 1, columnWidth: 240, rowHeight: 199, rows: 2 },
    { width: 100, count: 2, columns: 1, columnWidth: 100, rowHeight: 121, rows: 2 },
    { width: 0, count: 5, columns: 1, columnWidth: 0, rowHeight: 0, rows: 0 },
  ])("a grid $width px wide", ({ width, count, columns, columnWidth, rowHeight, rows }) => {
    const layout = gridLayout(width, count, options);
    expect(layout.columns).toBe(columns);
    expect(layout.columnWidth).toBeCloseTo(columnWidth, 2);
    expect(layout.rowHeight).toBe(rowHeight);
    expect(layout.rows).toBe(rows);
  });

  it("makes a 240 px card 198.875 px tall, a 199 px row and a 215 px pitch", () => {
    expect(recordingCardHeight(240)).toBe(198.875);
    expect(gridLayout(240, 1, options).pitch).toBe(215);
    expect(gridLayout(500, 3, { ...options, columns: 1, rowGap: 2, itemHeight: () => 64 })).toMatchObject({ columns: 1, pitch: 66, rows: 3 });
  });
});

describe("recording facts", () => {
  it.each([
    { codec: "h264", name: "H.264" },
    { codec: "AVC", name: "H.264" },
    { codec: "h265", name: "HEVC (H.265)" },
    { codec: "prores422", name: "ProRes 422" },
    { codec: "prores", name: "ProRes" },
    { codec: "av1", name: "AV1" },
    { codec: "", name: "—" },
  ])("codec $codec reads $name", ({ codec, name }) => {
    expect(codecName(codec)).toBe(name);
  });

  it("writes resolution, frame rate and size", () => {
    expect(resolutionFact(2560, 1440)).toBe("2560 × 1440 · 1440p");
    expect(resolutionFact(640, 360)).toBe("640 × 360");
    expect(frameRateFact(29.97002997)).toBe("29.97 fps");
    expect(frameRateFact(0)).toBe("—");
    expect(sizeFact({ file_size: 2_000_000, camera_track_size: 500_000 })).toBe("2.5 MB (incl. 500 KB camera track)");
    expect(sizeFact({ file_size: 2_000_000 })).toBe("2 MB");
  });

  it("lists camera and keystrokes only when present", () => {
    const labels = (r: Recording) => factRows(r).map((row) => `${row.label}=${row.value}`);
    expect(labels(recording())).not.toContain("Camera=On");
    const full = labels(
      recording({ camera_enabled: true, bitrate: 0, keystroke_track: { path: "k", shown: false, hidden: [], baked: null } }),
    );
    expect(full).toEqual(expect.arrayContaining(["Camera=On", "Keystrokes=Hidden · editable", "Bitrate=—", "Microphone=Off"]));
  });

  it.each([
    { name: "renamed", change: { title: "New title", updated_at: "2026-02-01T00:00:00.000Z" }, same: true },
    { name: "made a favourite", change: { favorite: true, updated_at: "2026-02-01T00:00:00.000Z" }, same: true },
    { name: "rewritten to another size", change: { file_size: 123 }, same: false },
    { name: "cut shorter", change: { duration_seconds: 2 }, same: false },
    { name: "zoomed", change: { zoomed: true }, same: false },
    {
      name: "rebuilt with a label hidden",
      change: { keystroke_track: { path: "k", shown: true, hidden: [1], baked: [2] } },
      same: false,
    },
  ])("the file's version when the recording is $name", ({ change, same }) => {
    const before = recording({ keystroke_track: { path: "k", shown: true, hidden: [], baked: [1, 2] } });
    const after = { ...before, ...change };
    expect(fileVersion(after) === fileVersion(before)).toBe(same);
  });

  it.each([
    { path: "/home/me/a.mp4", folder: "/home/me" },
    { path: "/a.mp4", folder: "/" },
    { path: "a.mp4", folder: "/" },
  ])("folder of $path", ({ path, folder }) => {
    expect(folderOf(path)).toBe(folder);
  });

  it.each([
    { value: "12.7", seconds: 12.7 },
    { value: "0", seconds: 0 },
    { value: "-3", seconds: null },
    { value: "abc", seconds: null },
    { value: "", seconds: null },
    { value: "Infinity", seconds: null },
    { value: null, seconds: null },
  ])("start time “$value”", ({ value, seconds }) => {
    expect(parseStartTime(value)).toBe(seconds);
  });
});

describe("video player rules", () => {
  it.each([
    { code: null, text: "No video file is available." },
    { code: 3, text: "The video couldn't be decoded. The file may be damaged or use an unsupported codec." },
    { code: 4, text: "The file couldn't be loaded. It may have been moved or deleted." },
    { code: 9, text: "The video couldn't be played." },
  ])("error $code", ({ code, text }) => {
    expect(mediaErrorMessage(code)).toBe(text);
  });

  it("takes the media's duration when known and clamps seeks to it", () => {
    expect(playerDuration(Number.NaN, 5.07)).toBe(5.07);
    expect(playerDuration(4.01, 5.07)).toBe(4.01);
    expect(playerDuration(Number.POSITIVE_INFINITY, undefined)).toBe(0);
    expect(clampSeek(12, 10)).toBe(10);
    expect(clampSeek(-2, 10)).toBe(0);
    expect(clampSeek(12, Number.NaN)).toBe(12);
  });

  it("mutes exactly at zero and unmutes a silent player to half", () => {
    expect(setVolume(0)).toEqual({ volume: 0, muted: true });
    expect(setVolume(1.4)).toEqual({ volume: 1, muted: false });
    expect(toggleMute({ volume: 0, muted: true })).toEqual({ volume: 0.5, muted: false });
    expect(toggleMute({ volume: 0.8, muted: true })).toEqual({ volume: 0.8, muted: false });
    expect(toggleMute({ volume: 0.8, muted: false })).toEqual({ volume: 0.8, muted: true });
  });

  const press = (key: string, fields: object = {}) => ({ key, metaKey: false, ctrlKey: false, altKey: false, defaultPrevented: false, ...fields });
  const free = { keepsKeys: false, buttonOrLink: false };
  it.each([
    { name: "Space", press: press(" "), target: free, action: "toggle" },
    { name: "Space on a button keeps the button's own", press: press(" "), target: { keepsKeys: false, buttonOrLink: true }, action: null },
    { name: "k on a button toggles", press: press("k"), target: { keepsKeys: false, buttonOrLink: true }, action: "toggle" },
    { name: "arrows", press: press("ArrowLeft"), target: free, action: "back" },
    { name: "m", press: press("m"), target: free, action: "mute" },
    { name: "F (capital) is not f", press: press("F"), target: free, action: null },
    { name: "with Ctrl", press: press("f", { ctrlKey: true }), target: free, action: null },
    { name: "already handled", press: press(" ", { defaultPrevented: true }), target: free, action: null },
    { name: "in a slider", press: press("ArrowRight"), target: { keepsKeys: true, buttonOrLink: false }, action: null },
  ])("$name", ({ press: key, target, action }) => {
    expect(playerKeyAction(key, target)).toBe(action);
  });
});

describe("move to Trash", () => {
  it.each([
    { name: "while the projects lookup runs", lookup: { isPending: true }, disabled: true, start: "The recording file will be moved" },
    { name: "when no project uses it", lookup: { isPending: false, data: [] }, disabled: false, start: "The recording file will be moved" },
    { name: "when a project uses it", lookup: { isPending: false, data: [{ title: "Launch" }] }, disabled: false, start: "It's a take in the project “Launch”." },
    { name: "when the lookup failed", lookup: { isPending: false }, disabled: false, start: "The recording file will be moved" },
  ])("$name", ({ lookup, disabled, start }) => {
    const view = trashDialogView(lookup);
    expect(view.confirmDisabled).toBe(disabled);
    expect(view.description.startsWith(start)).toBe(true);
  });
});

