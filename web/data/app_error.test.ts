import { readFileSync } from "node:fs";
import { fileURLToPath } from "node:url";
import { describe, expect, it, vi } from "vitest";

import { fallbackErrorMessage, isAppError, knownErrorCodes, normalizeError } from "./app_error";
import { errorPresentation, presentError } from "./error_presentation";

const { toast } = vi.hoisted(() => ({
  toast: { success: vi.fn(), info: vi.fn(), warning: vi.fn(), error: vi.fn(), custom: vi.fn(), dismiss: vi.fn() },
}));
vi.mock("sonner", () => ({ toast }));

import { showErrorToast } from "./notices";

// The host's wire names, read from the host's own table so the two sides cannot drift apart.
const hostSource = readFileSync(fileURLToPath(new URL("../../src/errors/app_error.cpp", import.meta.url)), "utf8");
const hostCodes = [...hostSource.matchAll(/\{"(\w+)", "\w+"\}/g)].map((match) => match[1]!);

describe("normalizeError", () => {
  it.each(hostCodes)("keeps a host error with code %s as the very same object", (code) => {
    const error = { code, message: "The host's sentence." };
    expect(normalizeError(error)).toBe(error);
    expect(errorPresentation[normalizeError(error).code].title).not.toBe("");
  });

  it("accepts exactly the host's 27 codes", () => {
    expect(hostCodes).toHaveLength(27);
    expect([...knownErrorCodes]).toEqual(hostCodes);
  });

  const fallback = { code: "Internal", message: fallbackErrorMessage };
  it.each([
    { name: "an empty message is kept", value: { code: "NotFound", message: "" }, expected: { code: "NotFound", message: "" } },
    { name: "plain text from the shell", value: "Command x not allowed by ACL", expected: { code: "Internal", message: "Command x not allowed by ACL" } },
    { name: "a runtime exception", value: new TypeError("boom"), expected: { code: "Internal", message: "boom" } },
    { name: "an unknown code", value: { code: "Teapot", message: "short and stout" }, expected: fallback },
    { name: "a message that is not text", value: { code: "NotFound", message: 5 }, expected: fallback },
    { name: "a code that is not text", value: { code: 3, message: "x" }, expected: fallback },
    { name: "null", value: null, expected: fallback },
    { name: "undefined", value: undefined, expected: fallback },
    { name: "a number", value: 42, expected: fallback },
  ])("$name", ({ value, expected }) => {
    expect(normalizeError(value)).toEqual(expected);
    expect(isAppError(normalizeError(value))).toBe(true);
  });
});

describe("error presentation", () => {
  it("names a permission or a route as the only actions", () => {
    expect(presentError({ code: "ScreenshotFailed", message: "" }).action).toEqual({
      kind: "permission",
      permission: "screen_recording",
    });
    expect(presentError({ code: "DiskSpaceLow", message: "" }).action).toEqual({
      kind: "route",
      label: "Storage Settings",
      path: "/settings/storage",
    });
    expect(presentError("oops")).toMatchObject({ title: "That didn't work", error: { code: "Internal", message: "oops" } });
  });

  it.each([
    {
      name: "a given title with the host's message",
      value: { code: "NotFound", message: "The file could not be found." },
      title: "Couldn't show in the file manager",
      expected: ["Couldn't show in the file manager", "The file could not be found."],
    },
    {
      name: "the code's title and its guidance when the message is empty",
      value: { code: "Internal", message: "" },
      title: undefined,
      expected: ["That didn't work", errorPresentation.Internal.guidance],
    },
    {
      name: "the host's own message for an on-device failure",
      value: { code: "TranscriptionFailed", message: "The speech engine stopped." },
      title: undefined,
      expected: ["Couldn't make captions", "The speech engine stopped."],
    },
  ])("showErrorToast shows $name, until closed", ({ value, title, expected }) => {
    toast.error.mockClear();
    showErrorToast(value, title);
    expect(toast.error).toHaveBeenCalledWith(
      expected[0],
      expect.objectContaining({ description: expected[1], duration: Number.POSITIVE_INFINITY }),
    );
  });

  it("never reports a cancelled operation", () => {
    toast.error.mockClear();
    showErrorToast({ code: "Cancelled", message: "" }, "Couldn't recover the recording");
    expect(toast.error).not.toHaveBeenCalled();
  });
});
