import { describe, expect, it, vi } from "vitest";

import { editorActions, type ActionDeps } from "./editor_actions";

const notBuilt = { code: "NotSupported", message: "Exporting and projects is not available in this build of kovane capture yet." };

function deps(answer: (name: string) => Promise<unknown>) {
  const api = new Proxy({}, { get: (_target, name: string) => vi.fn(() => answer(name)) }) as ActionDeps["api"];
  return { api, notifyError: vi.fn(), notifySuccess: vi.fn() };
}

const cases = [
  { action: "startExport", args: [{}], title: "Couldn't start export" },
  { action: "exportFrame", args: [{}, 2], title: "Couldn't export the frame" },
  { action: "saveTake", args: ["p1", "Project", {}], title: "Couldn't save the take to the project" },
  { action: "startProject", args: ["Take", {}], title: "Couldn't start a project" },
  { action: "startProjectExport", args: [{}], title: "Couldn't start the export" },
  { action: "exportProjectFrame", args: [{}, 2], title: "Couldn't export the frame" },
  { action: "deleteProject", args: ["p1"], title: "Couldn't delete the project" },
] as const;

type Action = (...args: unknown[]) => Promise<unknown>;

describe("editor actions", () => {
  it.each(cases)("$action refused as not built: one notice, nothing to apply", async ({ action, args, title }) => {
    const d = deps(() => Promise.reject(notBuilt));
    const result = await (editorActions(d)[action] as Action)(...args);
    expect(result === null || result === false).toBe(true);
    expect(d.notifyError).toHaveBeenCalledTimes(1);
    expect(d.notifyError).toHaveBeenCalledWith(notBuilt, title);
    expect(d.notifySuccess).not.toHaveBeenCalled();
  });

  it("announces a saved frame with its path, and nothing else", async () => {
    const d = deps(() => Promise.resolve("/videos/Take (Frame 00:02).png"));
    expect(await editorActions(d).exportFrame({}, 2)).toBe("/videos/Take (Frame 00:02).png");
    expect(d.notifySuccess).toHaveBeenCalledWith("Frame saved", "/videos/Take (Frame 00:02).png");
    expect(d.notifyError).not.toHaveBeenCalled();
  });
});
