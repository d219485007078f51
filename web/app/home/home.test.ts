import { describe, expect, it } from "vitest";

import type { Settings } from "../../data/types";
import { moveToTrashDescription } from "../../library/move_to_trash_dialog";
import { screenCardDescription } from "./capture_cards";
import { audioSummary, newestFirst } from "./labels";

describe("home screen", () => {
  it("lists the newest first, keeping the host's order for equal times", () => {
    const items = [
      { id: "a", created_at: "2026-01-05T09:00:00.000Z" },
      { id: "b", created_at: "2026-01-06T09:00:00.000Z" },
      { id: "c", created_at: "2026-01-05T09:00:00.000Z" },
      { id: "d", created_at: "2026-01-07T09:00:00.000Z" },
    ];
    expect(newestFirst(items, 3).map((item) => item.id)).toEqual(["d", "b", "a"]);
  });

  it.each([
    { system: true, microphone: true, summary: "system audio + microphone", card: "The display you're working on, with audio" },
    { system: false, microphone: true, summary: "microphone", card: "The display you're working on, with audio" },
    { system: false, microphone: false, summary: "no audio", card: "The display you're working on — audio is off" },
  ])("audio choices system $system, microphone $microphone", ({ system, microphone, summary, card }) => {
    expect(audioSummary(system, microphone)).toBe(summary);
    const settings = { recording: { system_audio: system, microphone } } as unknown as Settings;
    expect(screenCardDescription(settings)).toBe(card);
  });

  it.each([
    { projects: [], expected: "The recording file will be moved to the Trash. You can restore it from the Trash in the file manager." },
    {
      projects: [{ title: "A" }],
      expected:
        "It's a take in the project “A”. That project will show it as missing and won't export until you remove it there. The file goes to the Trash, where you can restore it.",
    },
    {
      projects: [{ title: "A" }, { title: "B" }],
      expected:
        "It's a take in 2 projects: “A”, “B”. Those projects will show it as missing and won't export until you remove it there. The file goes to the Trash, where you can restore it.",
    },
  ])("trash warning for $projects.length projects", ({ projects, expected }) => {
    expect(moveToTrashDescription(projects)).toBe(expected);
  });
});
