import { QueryObserver, type QueryClient } from "@tanstack/react-query";
import { beforeEach, describe, expect, it, vi } from "vitest";

import { FakeBridge, installFakeBridge, settle } from "../data/fake_bridge";
import { createQueryClient } from "../data/query_client";
import { recordingsQuery, screenshotsQuery } from "../data/queries";
import { queryKeys } from "../data/query_keys";
import { opensAtHome, type FirstRequests } from "./first_requests";
import { homeRefetchOnMount, startFirstScreen } from "./first_screen";

const status = (onboarding_completed: boolean) => ({
  version: "0.7.0",
  onboarding_completed,
  permissions: { screen_recording: "granted", microphone: "denied", camera: "not_determined" },
  storage: { recordings: { total_bytes: 10, available_bytes: 4, level: "ok" }, library_bytes: 2 },
  recoverable_sessions: [],
  recorder: { state: "idle" },
});

describe("the first screen's start", () => {
  let bridge: FakeBridge;
  let client: QueryClient;
  beforeEach(() => {
    bridge = installFakeBridge();
    client = createQueryClient();
    bridge.answers.set("get_settings", () => ({ recording: {} }));
  });

  it.each([
    { name: "a first run loads the setup screen at once", completed: false, loads: 1 },
    { name: "a returning user does not load it", completed: true, loads: 0 },
  ])("$name", async ({ completed, loads }) => {
    bridge.answers.set("get_app_status", () => status(completed));
    const onboarding = vi.fn(() => Promise.resolve());
    startFirstScreen(client, { onboarding });
    await settle();
    expect(onboarding).toHaveBeenCalledTimes(loads);
    expect(bridge.calls.map((c) => c.cmd).sort()).toEqual(["get_app_status", "get_settings"]);
  });

  it("fills permissions and storage from the status, without replacing newer answers", async () => {
    bridge.answers.set("get_app_status", () => status(true));
    const newer = { screen_recording: "denied", microphone: "denied", camera: "denied" };
    client.setQueryData(queryKeys.permissions, newer);
    startFirstScreen(client, { onboarding: () => Promise.resolve() });
    await settle();
    expect(client.getQueryData(queryKeys.permissions)).toEqual(newer);
    expect(client.getQueryData(queryKeys.storage)).toEqual(status(true).storage);
  });

  it("takes the answers to the questions sent before it ran, without asking again", async () => {
    const settings = { recording: {} };
    const sent = { status: Promise.resolve(status(false)), settings: Promise.resolve(settings) };
    const onboarding = vi.fn(() => Promise.resolve());
    startFirstScreen(client, { onboarding }, sent as unknown as FirstRequests);
    await settle();
    expect(bridge.calls).toEqual([]);
    expect(onboarding).toHaveBeenCalledTimes(1);
    expect(client.getQueryData(queryKeys.settings)).toEqual(settings);
  });

  // Opened on Home, its lists go with the first questions, and Home drawn just after takes their
  // answers without asking again; later, it asks anew as it always did.
  it("asks Home's lists with the first questions when the page opens on Home, once", async () => {
    bridge.answers.set("get_app_status", () => status(true));
    bridge.answers.set("list_recordings", () => [{ id: "r1" }]);
    bridge.answers.set("list_screenshots", () => []);
    bridge.answers.set("list_recoverable_sessions", () => []);
    startFirstScreen(client, { onboarding: () => Promise.resolve() }, null, true);
    expect(bridge.calls.map((c) => c.cmd).sort()).toEqual([
      "get_app_status",
      "get_settings",
      "list_recordings",
      "list_recoverable_sessions",
      "list_screenshots",
    ]);
    await settle();
    const home = [
      new QueryObserver(client, { ...recordingsQuery("all"), refetchOnMount: homeRefetchOnMount }),
      new QueryObserver(client, { ...screenshotsQuery(), refetchOnMount: homeRefetchOnMount }),
    ];
    const stop = home.map((observer) => observer.subscribe(() => undefined));
    await settle();
    expect(bridge.calls.filter((c) => c.cmd === "list_recordings")).toHaveLength(1);
    expect(bridge.calls.filter((c) => c.cmd === "list_screenshots")).toHaveLength(1);
    expect(home[0].getCurrentResult().data).toEqual([{ id: "r1" }]);
    // The library screen reading the same list asks for it anew, as it always did: what was added
    // since the start shows there.
    bridge.answers.set("list_recordings", () => [{ id: "r1" }, { id: "r2" }]);
    const library = new QueryObserver(client, recordingsQuery("all"));
    stop.push(library.subscribe(() => undefined));
    await settle();
    expect(bridge.calls.filter((c) => c.cmd === "list_recordings")).toHaveLength(2);
    expect(library.getCurrentResult().data).toEqual([{ id: "r1" }, { id: "r2" }]);
    stop.forEach((unsubscribe) => unsubscribe());
  });

  it("takes Home's lists sent before it ran, and Home drawn after does not ask for them", async () => {
    const sent = {
      status: Promise.resolve(status(true)),
      settings: Promise.resolve({ recording: {} }),
      home: {
        recordings: Promise.resolve([{ id: "r1" }]),
        screenshots: Promise.resolve([]),
        recoverable: Promise.resolve([]),
      },
    };
    startFirstScreen(client, { onboarding: () => Promise.resolve() }, sent as unknown as FirstRequests, true);
    await settle();
    const observer = new QueryObserver(client, { ...recordingsQuery("all"), refetchOnMount: homeRefetchOnMount });
    const stop = observer.subscribe(() => undefined);
    await settle();
    expect(bridge.calls).toEqual([]);
    expect(observer.getCurrentResult().data).toEqual([{ id: "r1" }]);
    expect(client.getQueryData(queryKeys.recoverable)).toEqual([]);
    stop();
  });

  it("leaves a failed status to the screen that shows it", async () => {
    bridge.answers.set("get_app_status", () => {
      throw { code: "Database", message: "The library database reported an error." };
    });
    const onboarding = vi.fn(() => Promise.resolve());
    startFirstScreen(client, { onboarding });
    await settle();
    expect(onboarding).not.toHaveBeenCalled();
    expect(client.getQueryState(queryKeys.appStatus)?.status).toBe("error");
  });
});

describe("opensAtHome", () => {
  it.each([
    { hash: "", home: true },
    { hash: "#", home: true },
    { hash: "#/", home: true },
    { hash: "#/recordings", home: false },
    { hash: "#/onboarding", home: false },
  ])("$hash", ({ hash, home }) => {
    expect(opensAtHome(hash)).toBe(home);
  });
});
