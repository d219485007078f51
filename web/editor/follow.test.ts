import { describe, expect, it } from "vitest";

import { followStep } from "./follow";

const main = { time: 10, rate: 1.5, paused: false };

describe("a follower of the main video", () => {
  it.each([
    { name: "in step", follower: { time: 10.1, rate: 1.5, paused: false }, jump: false, step: { time: null, rate: null, play: null } },
    { name: "drifted past 0.12 s", follower: { time: 9.87, rate: 1.5, paused: false }, jump: false, step: { time: 10, rate: null, play: null } },
    { name: "close but told to jump", follower: { time: 10.05, rate: 1.5, paused: false }, jump: true, step: { time: 10, rate: null, play: null } },
    { name: "at another rate", follower: { time: 10, rate: 1, paused: false }, jump: false, step: { time: null, rate: 1.5, play: null } },
    { name: "paused while the main plays", follower: { time: 10, rate: 1.5, paused: true }, jump: false, step: { time: null, rate: null, play: true } },
  ])("$name", ({ follower, jump, step }) => {
    expect(followStep(main, follower, jump)).toEqual(step);
  });

  it("pauses with the main video", () => {
    expect(followStep({ ...main, paused: true }, { ...main }, false).play).toBe(false);
  });
});
