import { describe, expect, it, vi } from "vitest";

vi.mock("../data/notices", () => ({ notice: { warning: vi.fn() } }));

import { notice } from "../data/notices";
import { acceleratorFromKeyEvent, normalizeAccelerator, reservedShortcutFor, sameAccelerator } from "./accelerators";
import { bitrateError, keyframeError, templateError } from "./settings_fields";
import { editorToReturnTo } from "./return_to_editor";
import { setSuspended } from "./shortcut_section";

const press = (code: string, held: Partial<Record<"ctrlKey" | "metaKey" | "altKey" | "shiftKey", boolean>> = {}) => ({
  code,
  ctrlKey: false,
  metaKey: false,
  altKey: false,
  shiftKey: false,
  ...held,
});

describe("accelerators", () => {
  it.each([
    { event: press("Digit1", { ctrlKey: true, altKey: true }), result: { ok: true, accelerator: "CommandOrControl+Alt+1" } },
    { event: press("KeyA", { shiftKey: true }), result: { ok: false, error: "Include Ctrl, Super or Alt — only F-keys work without a modifier." } },
    { event: press("F5"), result: { ok: true, accelerator: "F5" } },
    { event: press("AudioVolumeUp", { ctrlKey: true }), result: { ok: false, error: "That key can't be used in a global shortcut." } },
    { event: press("Backspace", { ctrlKey: true }), result: { ok: true, accelerator: "CommandOrControl+Backspace" } },
    { event: press("KeyK", { metaKey: true, shiftKey: true }), result: { ok: true, accelerator: "Super+Shift+K" } },
    { event: press("ArrowLeft", { altKey: true }), result: { ok: true, accelerator: "Alt+Left" } },
  ])("$event.code", ({ event, result }) => {
    expect(acceleratorFromKeyEvent(event)).toEqual(result);
  });

  it("never writes Control: Ctrl is the CommandOrControl modifier", () => {
    expect(normalizeAccelerator("ctrl+option+shift+x")).toBe("CommandOrControl+Alt+Shift+X");
    expect(normalizeAccelerator("Shift + Control + 1")).toBe("CommandOrControl+Shift+1");
    expect(sameAccelerator("cmdorctrl+alt+k", "CommandOrControl+Alt+K")).toBe(true);
    expect(sameAccelerator("", "")).toBe(false);
  });

  it.each([
    ["alt+tab", "Window switcher"],
    ["Ctrl+Alt+F3", "Switch to a text console"],
    ["CommandOrControl+Z", "Undo"],
    ["CommandOrControl+Alt+1", undefined],
  ])("%s is reserved by %s", (accelerator, use) => {
    expect(reservedShortcutFor(accelerator)).toBe(use);
  });
});

describe("typed settings", () => {
  it.each([
    [bitrateError, "", null],
    [bitrateError, "1.5", "Enter a whole number of kbps."],
    [bitrateError, "150", "Bitrate must be between 500 and 200,000 kbps."],
    [bitrateError, "200001", "Bitrate must be between 500 and 200,000 kbps."],
    [bitrateError, " 8000 ", null],
    [keyframeError, "0", "Enter a number of seconds."],
    [keyframeError, "20", "Keyframe interval must be between 0.5 and 10 seconds."],
    [keyframeError, "0.5", null],
    [templateError, "   ", "Enter a file name."],
    [templateError, "a/b", "File names can't contain “/” or “:”."],
    [templateError, "x".repeat(121), "The file name template must be 1–120 characters."],
    [templateError, " Take {date} ", null],
  ] as const)("%o %j", (check, text, error) => {
    expect(check(text)).toBe(error);
  });
});

describe("suspending the global shortcuts", () => {
  it.each([
    { name: "a resume that works at once", replies: [true], suspended: false, calls: 1, warned: false, result: true },
    { name: "a resume that works the second time", replies: [false, true], suspended: false, calls: 2, warned: false, result: true },
    { name: "a resume that fails twice", replies: [false, false], suspended: false, calls: 2, warned: true, result: false },
    { name: "a failed suspension, silent", replies: [false], suspended: true, calls: 1, warned: false, result: false },
  ])("$name", async ({ replies, suspended, calls, warned, result }) => {
    vi.mocked(notice.warning).mockClear();
    const answers = [...replies];
    const call = vi.fn(async () => {
      if (!answers.shift()) throw new Error("refused");
    });
    expect(await setSuspended(suspended, call)).toBe(result);
    expect(call).toHaveBeenCalledTimes(calls);
    expect(vi.mocked(notice.warning).mock.calls.length > 0).toBe(warned);
  });
});

describe("the way back to the editor", () => {
  it.each([
    ["/editor/66666666-6666-4666-8666-666666666666", "/editor/66666666-6666-4666-8666-666666666666"],
    ["/projects/p-1/clips/c-2", "/projects/p-1/clips/c-2"],
    ["//elsewhere.example/editor/x", null],
    ["/settings/privacy", null],
    ["/editor/x?restore=draft", null],
    [null, null],
  ])("%s leads to %s", (back, route) => {
    expect(editorToReturnTo(back)).toBe(route);
  });
});
