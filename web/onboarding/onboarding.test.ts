import { describe, expect, it } from "vitest";

import { permissionActions, progressLabel, screenNote, skipLabel, stepEyebrow } from "./steps";

describe("onboarding", () => {
  it.each([
    { index: 0, eyebrow: "Step 1 of 5", skip: "Set Up Later" },
    { index: 1, eyebrow: "Step 2 of 5 · Optional", skip: "Skip" },
    { index: 2, eyebrow: "Step 3 of 5 · Optional", skip: "Skip" },
    { index: 4, eyebrow: "Step 5 of 5", skip: null },
  ])("step $index", ({ index, eyebrow, skip }) => {
    expect(stepEyebrow(index)).toBe(eyebrow);
    expect(skipLabel(index)).toBe(skip);
  });

  it("names earlier steps completed and the others plainly", () => {
    expect([0, 1, 2].map((position) => progressLabel(position, 1))).toEqual([
      "Step 1: Screen Recording (completed)",
      "Step 2: Microphone",
      "Step 3: Camera",
    ]);
  });

  it.each([
    { status: "granted", showButtons: false, showAllow: false },
    { status: "not_determined", showButtons: true, showAllow: true },
    { status: "denied", showButtons: true, showAllow: false },
    { status: "restricted", showButtons: true, showAllow: false },
    { status: undefined, showButtons: true, showAllow: true },
  ] as const)("permission $status", ({ status, showButtons, showAllow }) => {
    expect(permissionActions(status)).toEqual({ showButtons, showAllow });
  });

  it("adds the relaunch sentence once a request went through", () => {
    expect(screenNote(false)).not.toContain("relaunch");
    expect(screenNote(true)).toMatch(/ If the status doesn't change after allowing access, relaunch the app\.$/);
  });
});
