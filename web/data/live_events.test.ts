import type { QueryClient } from "@tanstack/react-query";
import { beforeEach, describe, expect, it, vi } from "vitest";

import { FakeBridge, installFakeBridge, settle } from "./fake_bridge";
import { liveEventHandlers } from "./live_events";
import { createQueryClient } from "./query_client";
import { queryKeys } from "./query_keys";
import { exportJobsStore, recorderStore } from "./stores";

const { toast } = vi.hoisted(() => ({
  toast: { success: vi.fn(), info: vi.fn(), warning: vi.fn(), error: vi.fn(), custom: vi.fn(), dismiss: vi.fn() },
}));
vi.mock("sonner", () => ({ toast }));

describe("live events", () => {
  let client: QueryClient;
  let bridge: FakeBridge;
  let navigate: ReturnType<typeof vi.fn<(route: string) => void>>;
  let hash: string;
  let handlers: ReturnType<typeof liveEventHandlers>;

  beforeEach(() => {
    vi.clearAllMocks();
    bridge = installFakeBridge();
    client = createQueryClient();
    navigate = vi.fn<(route: string) => void>();
    hash = "#/";
    handlers = liveEventHandlers({ client, navigate, currentHash: () => hash });
    exportJobsStore.setAll([]);
  });

  const staleKeys = () =>
    client
      .getQueryCache()
      .getAll()
      .filter((query) => query.isStale())
      .map((query) => query.queryKey[0]);

  it.each([
    { kind: "recordings", stale: ["recordings", "projects", "storage", "search"] },
    { kind: "projects", stale: ["projects", "storage", "search"] },
    { kind: "screenshots", stale: ["screenshots", "storage", "search"] },
  ])("library://changed for $kind refreshes exactly its entries", ({ kind, stale }) => {
    const roots = ["recordings", "projects", "screenshots", "storage", "search", "settings"];
    for (const root of roots) client.setQueryData([root, "x"], 1);
    handlers["library://changed"]!({ kind });
    expect(staleKeys().sort()).toEqual([...stale].sort());
  });

  it("reports a finished GIF once, however often the job is announced", () => {
    const job = { id: "j1", preset: "gif", state: "completed", output_path: "/home/u/Videos/Demo.gif", error: null };
    handlers["export://updated"]!(job);
    handlers["export://updated"]!({ ...job });
    expect(toast.success).toHaveBeenCalledTimes(1);
    expect(toast.success).toHaveBeenCalledWith("GIF saved", expect.objectContaining({ description: "Demo.gif" }));
  });

  it.each([
    { name: "without a warning", warning: undefined, warned: [] },
    { name: "with a blank warning", warning: " ", warned: [] },
    {
      name: "with what it left out",
      warning: "The cursor track couldn't be read, so the cursor was not drawn.",
      warned: [["Exported with a warning", expect.objectContaining({ description: "The cursor track couldn't be read, so the cursor was not drawn." })]],
    },
  ])("a GIF finished $name: its warning, if any, is shown once beside GIF saved", ({ warning, warned }) => {
    const job = { id: "j3", preset: "gif", state: "completed", output_path: "/home/u/Videos/Demo (GIF).gif", error: null, warning };
    handlers["export://updated"]!({ ...job, state: "running", warning: undefined });
    handlers["export://updated"]!(job);
    handlers["export://updated"]!({ ...job });
    expect(toast.warning.mock.calls).toEqual(warned);
    expect(toast.success).toHaveBeenCalledTimes(1);
    expect(toast.success).toHaveBeenCalledWith("GIF saved", expect.objectContaining({ description: "Demo (GIF).gif" }));
  });

  it("refreshes the recordings for a finished video export without a notice", () => {
    client.setQueryData(queryKeys.recordingsRoot, []);
    handlers["export://updated"]!({ id: "j2", preset: "high_quality", state: "completed", output_path: "/a.mp4" });
    expect(toast.success).not.toHaveBeenCalled();
    expect(staleKeys()).toContain("recordings");
  });

  it("keeps one storage warning on screen, the newer one", () => {
    handlers["storage://warning"]!({ level: "low", message: "Only 4 GB of disk space is left for this recording." });
    handlers["storage://warning"]!({ level: "critical", message: "Only 400 MB of disk space is left." });
    expect(toast.warning).toHaveBeenCalledWith("Disk space is running low", expect.objectContaining({ id: "storage-warning" }));
    expect(toast.error).toHaveBeenCalledWith(
      "Disk space critically low",
      expect.objectContaining({ id: "storage-warning", duration: Number.POSITIVE_INFINITY }),
    );
  });

  it.each([
    { route: "/settings/privacy", opened: true },
    { route: "settings", opened: false },
    { route: 42, opened: false },
  ])("app://navigate with $route", ({ route, opened }) => {
    handlers["app://navigate"]!({ route });
    expect(navigate).toHaveBeenCalledTimes(opened ? 1 : 0);
  });

  it.each([
    { where: "#/recordings", opens: true },
    { where: "#/record/screen", opens: false },
  ])("a completed recording seen on $where", async ({ where, opens }) => {
    hash = where;
    bridge.answers.set("acknowledge_recorder", () => ({ state: "idle", metrics: null }));
    handlers["recorder://state"]!({ state: "completed", completed_recording_id: "r 1", metrics: null });
    await settle();
    expect(navigate.mock.calls).toEqual(opens ? [["/recordings/r%201?completed=1"]] : []);
    expect(bridge.commandsSent("acknowledge_recorder")).toHaveLength(opens ? 1 : 0);
    expect(recorderStore.get().snapshot?.state).toBe(opens ? "idle" : "completed");
  });

  it("tolerates payloads of the wrong shape", () => {
    for (const handler of Object.values(handlers)) {
      expect(() => handler(null)).not.toThrow();
      expect(() => handler("text")).not.toThrow();
    }
  });
});
