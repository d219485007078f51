// The shared queries: keys, freshness and polling of the host data every screen reads.

import { queryOptions, useQuery, useQueryClient, type QueryClient } from "@tanstack/react-query";

import { api } from "./commands";
import { usePageVisible } from "./hooks";
import { normalizeSearch, queryKeys } from "./query_keys";
import { fetchConfirmedSettings } from "./settings_write";
import type { AppStatus, PresetStore, RecordingSection, RecoverableSession, Settings } from "./types";

// What a screen shows of a query: data it once had stays, also after a refetch failed (the
// failure then shows beside it); the error alone only while nothing was ever loaded.
export type Shown<T> =
  | { state: "loading" }
  | { state: "failed"; error: unknown }
  | { state: "loaded"; data: T; refetchError: unknown };

export function shownOf<T>(query: { data: T | undefined; isError: boolean; error: unknown }): Shown<T> {
  if (query.data !== undefined) return { state: "loaded", data: query.data, refetchError: query.isError ? query.error : null };
  return query.isError ? { state: "failed", error: query.error } : { state: "loading" };
}

const seconds = (n: number) => n * 1000;
const never = Number.POSITIVE_INFINITY;

export const appStatusQuery = (fetch: () => Promise<AppStatus> = api.getAppStatus) =>
  queryOptions({ queryKey: queryKeys.appStatus, queryFn: fetch, staleTime: seconds(10) });

export const permissionsQuery = () =>
  queryOptions({
    queryKey: queryKeys.permissions,
    queryFn: api.getPermissions,
    staleTime: seconds(2),
    refetchOnWindowFocus: true,
  });

// Polled while the page is visible; losing the focus to another window does not stop it.
export const storageQuery = (visible: boolean) =>
  queryOptions({
    queryKey: queryKeys.storage,
    queryFn: api.getStorageStatus,
    staleTime: seconds(30),
    refetchInterval: visible ? seconds(60) : false,
    refetchIntervalInBackground: true,
  });

export const settingsQuery = (client: QueryClient, fetch: () => Promise<Settings> = api.getSettings) =>
  queryOptions({
    queryKey: queryKeys.settings,
    queryFn: () => fetchConfirmedSettings(client, fetch),
    staleTime: never,
  });

export function recordingsQuery(section: RecordingSection = "all", search?: string | null) {
  const query = { section, search: normalizeSearch(search) };
  return queryOptions({ queryKey: queryKeys.recordings(query), queryFn: () => api.listRecordings(query) });
}

export const recordingQuery = (id: string | null | undefined) =>
  queryOptions({
    queryKey: queryKeys.recording(id ?? ""),
    queryFn: () => api.getRecording(id ?? ""),
    enabled: !!id,
  });

export function screenshotsQuery(search?: string | null) {
  const text = normalizeSearch(search);
  return queryOptions({ queryKey: queryKeys.screenshots(text), queryFn: () => api.listScreenshots(text) });
}

// Shown at once from the application status until the list itself arrives.
export const recoverableSessionsQuery = (client: QueryClient) =>
  queryOptions<RecoverableSession[]>({
    queryKey: queryKeys.recoverable,
    queryFn: api.listRecoverableSessions,
    staleTime: seconds(10),
    placeholderData: () => client.getQueryData<AppStatus>(queryKeys.appStatus)?.recoverable_sessions,
  });

export const stylePresetsQuery = () =>
  queryOptions({ queryKey: queryKeys.stylePresets, queryFn: api.listStylePresets, staleTime: never });

export const useAppStatus = () => useQuery(appStatusQuery());
export const usePermissions = () => useQuery(permissionsQuery());
export const useStorageStatus = () => useQuery(storageQuery(usePageVisible()));
export const useSettingsQuery = () => useQuery(settingsQuery(useQueryClient()));
export const useRecordings = (section: RecordingSection = "all", search?: string | null) =>
  useQuery(recordingsQuery(section, search));
export const useRecording = (id: string | null | undefined) => useQuery(recordingQuery(id));
export const useScreenshots = (search?: string | null) => useQuery(screenshotsQuery(search));
export const useRecoverableSessions = () => useQuery(recoverableSessionsQuery(useQueryClient()));

export function useStylePresets() {
  const client = useQueryClient();
  const query = useQuery(stylePresetsQuery());
  return { ...query, store: (presets: PresetStore) => client.setQueryData(queryKeys.stylePresets, presets) };
}
