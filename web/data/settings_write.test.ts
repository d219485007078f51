import { MutationObserver, QueryClient } from "@tanstack/react-query";
import { beforeEach, describe, expect, it, vi } from "vitest";

import { FakeBridge, installFakeBridge, settle } from "./fake_bridge";
import { settingsQuery } from "./queries";
import { queryKeys } from "./query_keys";
import { createQueryClient } from "./query_client";
import {
  keepSettingsWritesOnLeaving,
  patchSection,
  planSettingsWrite,
  rememberConfirmedSettings,
  settingsWriteOptions,
  type SettingsChange,
} from "./settings_write";
import type { Settings } from "./types";

const { toast } = vi.hoisted(() => ({
  toast: { success: vi.fn(), info: vi.fn(), warning: vi.fn(), error: vi.fn(), custom: vi.fn(), dismiss: vi.fn() },
}));
vi.mock("sonner", () => ({ toast }));

function settingsDocument(): Settings {
  const empty = {};
  return {
    general: { countdown_seconds: 3 },
    appearance: { theme: "system", motion: "system" },
    recording: { fps: 30, quality: "high" },
    camera: empty,
    screenshots: empty,
    storage: empty,
    shortcuts: empty,
    effects: empty,
    notifications: empty,
    advanced: empty,
    teleprompter: empty,
    on_device: empty,
    integrations: empty,
  };
}

interface Deferred {
  resolve: (value: unknown) => void;
  reject: (error: unknown) => void;
}

describe("settings writes", () => {
  let bridge: FakeBridge;
  let client: QueryClient;
  let answers: Deferred[];

  beforeEach(() => {
    toast.error.mockClear();
    bridge = installFakeBridge();
    answers = [];
    bridge.answers.set(
      "update_settings",
      () => new Promise((resolve, reject) => answers.push({ resolve, reject })),
    );
    client = createQueryClient();
    const loaded = settingsDocument();
    rememberConfirmedSettings(client, loaded);
    client.setQueryData(queryKeys.settings, loaded);
  });

  const cached = () => client.getQueryData<Settings>(queryKeys.settings)!;
  const sent = () => bridge.commandsSent("update_settings").map((args) => args.settings as Settings);
  const write = (change: SettingsChange) => {
    const planned = planSettingsWrite(client, change);
    if (!planned) return;
    new MutationObserver(client, settingsWriteOptions(client)).mutate(planned).catch(() => undefined);
  };

  it("sends nothing before the settings have loaded", () => {
    const empty = createQueryClient();
    expect(planSettingsWrite(empty, patchSection("recording", { fps: 60 }))).toBeNull();
  });

  it("sends quick changes one at a time in call order, each holding the ones before", async () => {
    write(patchSection("recording", { fps: 60 }));
    write(patchSection("appearance", { theme: "dark" }));
    await settle();
    expect(cached().recording.fps).toBe(60);
    expect(cached().appearance.theme).toBe("dark");
    expect(sent()).toHaveLength(1);

    answers[0]!.resolve(sent()[0]);
    await settle();
    expect(sent()).toHaveLength(2);
    expect(sent()[1]).toMatchObject({ recording: { fps: 60 }, appearance: { theme: "dark" } });

    answers[1]!.resolve({ ...sent()[1]!, general: { countdown_seconds: 5 } });
    await settle();
    expect(cached().general.countdown_seconds).toBe(5);
  });

  it("sends what the page shows at once when the page goes away, though a write still waits for its answer", async () => {
    const page = new EventTarget();
    keepSettingsWritesOnLeaving(client, page as unknown as Window);
    write(patchSection("recording", { fps: 60 }));
    write(patchSection("appearance", { theme: "dark" }));
    await settle();
    expect(sent()).toHaveLength(1);

    // The page is reloaded or closed: the answer to the first write will never reach it.
    page.dispatchEvent(new Event("pagehide"));
    await settle();
    expect(sent()).toHaveLength(2);
    expect(sent()[1]).toMatchObject({ recording: { fps: 60 }, appearance: { theme: "dark" } });

    // A save made as it goes (a field's text kept on leaving) is not queued either.
    write(patchSection("teleprompter", { script: "The last words typed." }));
    await settle();
    expect(sent()).toHaveLength(3);
    expect(sent()[2]).toMatchObject({ appearance: { theme: "dark" }, teleprompter: { script: "The last words typed." } });

    // Brought back from the page cache, it queues its writes again.
    page.dispatchEvent(new Event("pageshow"));
    write(patchSection("recording", { fps: 24 }));
    await settle();
    expect(sent()).toHaveLength(3);
  });

  it("restores the last confirmed document when a write is refused, and keeps its change out of later writes", async () => {
    write(patchSection("recording", { fps: 999 }));
    write(patchSection("appearance", { theme: "dark" }));
    await settle();

    answers[0]!.reject({ code: "InvalidRequest", message: "Frame rate must be 24, 30, or 60 FPS." });
    await settle();
    expect(toast.error).toHaveBeenCalledWith(
      "Invalid setting",
      expect.objectContaining({ description: "Frame rate must be 24, 30, or 60 FPS." }),
    );
    expect(sent()).toHaveLength(2);
    expect(sent()[1]).toMatchObject({ recording: { fps: 30 }, appearance: { theme: "dark" } });

    answers[1]!.resolve(sent()[1]);
    await settle();
    expect(cached()).toMatchObject({ recording: { fps: 30 }, appearance: { theme: "dark" } });
  });

  it("after a refused later write shows what the host stored, not an earlier optimistic document", async () => {
    write(patchSection("recording", { fps: 60 }));
    write(patchSection("appearance", { theme: "dark" }));
    await settle();

    const stored = { ...sent()[0]!, recording: { ...sent()[0]!.recording, quality: "maximum" } };
    answers[0]!.resolve(stored);
    await settle();
    answers[1]!.reject({ code: "Database", message: "" });
    await settle();

    expect(cached()).toEqual(stored);
    expect(toast.error).toHaveBeenCalledWith("Library database error", expect.anything());
  });

  it("keeps a late answer of an earlier fetch from becoming the base of later writes", async () => {
    let fetched: Deferred | undefined;
    bridge.answers.set("get_settings", () => new Promise((resolve, reject) => (fetched = { resolve, reject })));
    const stale = cached();
    client.fetchQuery({ ...settingsQuery(client), staleTime: 0 }).catch(() => undefined);
    await settle();
    expect(fetched).toBeDefined();

    write(patchSection("recording", { fps: 60 }));
    await settle();
    answers[0]!.resolve(sent()[0]);
    await settle();
    fetched!.resolve(stale);
    await settle();

    write(patchSection("appearance", { theme: "dark" }));
    await settle();
    expect(sent()[1]).toMatchObject({ recording: { fps: 60 }, appearance: { theme: "dark" } });
    expect(cached()).toMatchObject({ recording: { fps: 60 }, appearance: { theme: "dark" } });
  });
});
