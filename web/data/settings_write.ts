// The settings document is written whole, optimistically, one write at a time in call order.
//
// A refused write puts back the last document the host confirmed (fetched, stored or announced),
// not the one cached when the write was issued: that one may hold optimistic changes of earlier
// writes that were refused themselves. For the same reason a write that waited behind others
// re-applies its own change to the confirmed document when its turn comes.

import type { MutationOptions, QueryClient } from "@tanstack/react-query";

import type { AppError } from "./app_error";
import { api } from "./commands";
import { showErrorToast } from "./notices";
import { queryKeys } from "./query_keys";
import type { Settings } from "./types";

export type SettingsChange = (current: Settings) => Settings;

export interface SettingsWrite {
  change: SettingsChange;
  // The document shown at once while the write waits for the host.
  optimistic: Settings;
}

// The last confirmed document and when it arrived, on one clock that also stamps every fetch
// when it is asked for.
const confirmed = new WeakMap<QueryClient, { settings: Settings; at: number }>();
let clock = 0;

export function rememberConfirmedSettings(client: QueryClient, settings: Settings): Settings {
  confirmed.set(client, { settings, at: ++clock });
  return settings;
}

// A fetched document counts only when nothing was confirmed after it was asked for: a late answer
// may predate a write that the host has already stored. Then the newer document is the answer.
export async function fetchConfirmedSettings(client: QueryClient, fetch: () => Promise<Settings>): Promise<Settings> {
  const askedAt = ++clock;
  const fetched = await fetch();
  const held = confirmed.get(client);
  if (held && held.at > askedAt) return held.settings;
  return rememberConfirmedSettings(client, fetched);
}

// The host's own document (a write's answer, a reset, a change event) becomes the cached one.
export function setConfirmedSettings(client: QueryClient, settings: Settings): void {
  rememberConfirmedSettings(client, settings);
  client.setQueryData(queryKeys.settings, settings);
}

// A page that is going away gets no more answers, so a write queued behind one still waiting for
// its answer would never be sent: from then on the document the page shows (every change made
// on it) goes to the host at once, once more after the write in flight, which the host stores
// first.
const leaving = new WeakSet<QueryClient>();
const watched = new WeakSet<QueryClient>();

function sendAtOnce(client: QueryClient, settings: Settings): void {
  api.updateSettings(settings).then(
    (stored) => setConfirmedSettings(client, stored),
    () => undefined,
  );
}

function settingsWritesPending(client: QueryClient): boolean {
  return client
    .getMutationCache()
    .getAll()
    .some((m) => m.options.scope?.id === "settings" && m.state.status === "pending");
}

export function keepSettingsWritesOnLeaving(client: QueryClient, target: Window = window): void {
  if (watched.has(client)) return;
  watched.add(client);
  target.addEventListener("pagehide", () => {
    leaving.add(client);
    const shown = client.getQueryData<Settings>(queryKeys.settings);
    if (shown && settingsWritesPending(client)) sendAtOnce(client, shown);
  });
  target.addEventListener("pageshow", () => leaving.delete(client));
}

// Nothing to write before the settings have loaded; on a page that is going away the change is
// sent at once (null).
export function planSettingsWrite(client: QueryClient, change: SettingsChange): SettingsWrite | null {
  if (leaving.has(client)) {
    const shown = client.getQueryData<Settings>(queryKeys.settings);
    if (shown) {
      const next = change(shown);
      client.setQueryData(queryKeys.settings, next);
      sendAtOnce(client, next);
    }
    return null;
  }
  const current = client.getQueryData<Settings>(queryKeys.settings);
  return current ? { change, optimistic: change(current) } : null;
}

export function patchSection<K extends keyof Settings>(section: K, changes: Partial<Settings[K]>): SettingsChange {
  return (current) => ({ ...current, [section]: { ...current[section], ...changes } });
}

export function settingsWriteOptions(client: QueryClient): MutationOptions<Settings, AppError, SettingsWrite> {
  return {
    scope: { id: "settings" },
    onMutate: async (write) => {
      // Both happen before the first await, so a write issued right after builds on this one.
      const cancelled = client.cancelQueries({ queryKey: queryKeys.settings });
      client.setQueryData(queryKeys.settings, write.optimistic);
      await cancelled;
    },
    mutationFn: (write) => {
      const base = confirmed.get(client)?.settings;
      return api.updateSettings(base ? write.change(base) : write.optimistic);
    },
    onSuccess: (stored) => setConfirmedSettings(client, stored),
    onError: (error) => {
      const base = confirmed.get(client)?.settings;
      if (base) {
        client.setQueryData(queryKeys.settings, base);
      } else {
        void client.invalidateQueries({ queryKey: queryKeys.settings });
      }
      showErrorToast(error, error.code === "InvalidRequest" ? "Invalid setting" : undefined);
    },
  };
}
