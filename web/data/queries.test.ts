import { QueryObserver, type QueryClient } from "@tanstack/react-query";
import { beforeEach, describe, expect, it } from "vitest";

import { FakeBridge, installFakeBridge, settle } from "./fake_bridge";
import {
  shownOf,
  appStatusQuery,
  recordingQuery,
  recordingsQuery,
  recoverableSessionsQuery,
  screenshotsQuery,
  settingsQuery,
  storageQuery,
} from "./queries";
import { createQueryClient } from "./query_client";
import { queryKeys } from "./query_keys";

describe("query keys", () => {
  it.each([
    { name: "recordings without search", key: queryKeys.recordings({ section: "all", search: null }), expected: ["recordings", "list", "all", ""] },
    { name: "a recording", key: queryKeys.recording("r1"), expected: ["recordings", "item", "r1"] },
    { name: "screenshots", key: queryKeys.screenshots(undefined), expected: ["screenshots", "list", ""] },
    { name: "a window thumbnail", key: queryKeys.windowThumb(7, 480), expected: ["thumb", "window", 7, 480] },
    { name: "a project", key: queryKeys.project("p1"), expected: ["projects", "item", "p1"] },
  ])("$name", ({ key, expected }) => {
    expect(key).toEqual(expected);
  });
});

describe("shared queries", () => {
  let bridge: FakeBridge;
  let client: QueryClient;
  beforeEach(() => {
    bridge = installFakeBridge();
    client = createQueryClient();
    for (const command of ["get_app_status", "get_permissions", "get_storage_status", "get_settings", "list_recordings"]) {
      bridge.answers.set(command, () => ({ from: command, recoverable_sessions: [] }));
    }
  });

  it.each([
    { name: "recordings searched with blanks", options: () => recordingsQuery("all", "   "), key: ["recordings", "list", "all", ""], sent: { query: { section: "all", search: null } } },
    { name: "recordings searched", options: () => recordingsQuery("week", "  demo "), key: ["recordings", "list", "week", "demo"], sent: { query: { section: "week", search: "demo" } } },
    { name: "screenshots searched with blanks", options: () => screenshotsQuery(" "), key: ["screenshots", "list", ""], sent: { search: null } },
  ])("$name: key and argument", async ({ options, key, sent }) => {
    bridge.answers.set("list_screenshots", () => []);
    const made = options();
    expect(made.queryKey).toEqual(key);
    await client.fetchQuery(made as never);
    expect(bridge.calls.at(-1)?.args).toEqual(sent);
  });

  it("keeps what a screen has loaded when a later refetch fails, and says it failed", async () => {
    let fail = false;
    bridge.answers.set("list_recordings", () => (fail ? Promise.reject({ code: "Database", message: "The disk is busy." }) : [{ id: "r1" }]));
    const observer = new QueryObserver(client, recordingsQuery() as never);
    const stop = observer.subscribe(() => undefined);
    await settle();
    expect(shownOf(observer.getCurrentResult())).toEqual({ state: "loaded", data: [{ id: "r1" }], refetchError: null });
    fail = true;
    await observer.refetch();
    const shown = shownOf(observer.getCurrentResult());
    expect(shown).toMatchObject({ state: "loaded", data: [{ id: "r1" }], refetchError: { code: "Database" } });
    stop();

    // With nothing ever loaded the error stands alone.
    const fresh = new QueryObserver(client, recordingsQuery("week") as never);
    const stopFresh = fresh.subscribe(() => undefined);
    await settle();
    expect(shownOf(fresh.getCurrentResult())).toMatchObject({ state: "failed", error: { code: "Database" } });
    stopFresh();
  });

  it("asks nothing for a recording without id", async () => {
    const observer = new QueryObserver(client, recordingQuery(undefined));
    const stop = observer.subscribe(() => undefined);
    await settle();
    stop();
    expect(bridge.calls).toEqual([]);
  });

  it.each([
    { name: "the application status (10 s)", options: () => appStatusQuery(), asksAgain: false },
    { name: "the settings (never stale)", options: () => settingsQuery(client), asksAgain: false },
    { name: "the storage status (30 s)", options: () => storageQuery(true), asksAgain: false },
    { name: "the recordings (no freshness)", options: () => recordingsQuery(), asksAgain: true },
  ])("a new user of $name right after a fetch", async ({ options, asksAgain }) => {
    await client.fetchQuery(options() as never);
    const before = bridge.calls.length;
    const observer = new QueryObserver(client, options() as never);
    const stop = observer.subscribe(() => undefined);
    await settle();
    stop();
    expect(bridge.calls.length - before).toBe(asksAgain ? 1 : 0);
  });

  it("shows the application status's unfinished recordings until the list arrives", async () => {
    const sessions = [{ session_id: "s1", temp_path: "/t", file_size: 1, started_at: "x", last_state: "recording", source_label: "Display 1" }];
    client.setQueryData(queryKeys.appStatus, { recoverable_sessions: sessions });
    bridge.answers.set("list_recoverable_sessions", () => new Promise(() => undefined));
    const observer = new QueryObserver(client, recoverableSessionsQuery(client));
    const stop = observer.subscribe(() => undefined);
    expect(observer.getCurrentResult()).toMatchObject({ data: sessions, isPlaceholderData: true });
    stop();
  });
});
