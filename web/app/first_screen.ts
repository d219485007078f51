// What the first screen needs, asked for as soon as the main module runs rather than once React has
// rendered the frame that asks: the application status decides between onboarding and Home, and
// whichever it is starts loading at once.

import { hashKey, type FetchQueryOptions, type QueryClient, type QueryKey } from "@tanstack/react-query";

import {
  appStatusQuery,
  recordingsQuery,
  recoverableSessionsQuery,
  screenshotsQuery,
  settingsQuery,
} from "../data/queries";
import { queryKeys } from "../data/query_keys";
import type { AppError } from "../data/app_error";
import type { AppStatus } from "../data/types";
import type { FirstRequests } from "./first_requests";

export interface FirstScreenLoaders {
  onboarding: () => Promise<unknown>;
}

// The status already carries the permissions and the storage figures, read in the same moment:
// the screens that ask for them again find them without a second round trip.
export function seedFromStatus(client: QueryClient, status: AppStatus): void {
  if (client.getQueryData(queryKeys.permissions) === undefined) {
    client.setQueryData(queryKeys.permissions, status.permissions);
  }
  if (client.getQueryData(queryKeys.storage) === undefined) {
    client.setQueryData(queryKeys.storage, status.storage);
  }
}

// How long Home's lists asked at the start stay Home's to take as they are: Home, drawn a moment
// later, does not ask for them again.
export const homeListsFreshFor = 3000;

// When each list asked at the start was answered, by its query's hash.
const answeredAtStart = new Map<string, number>();

function askAhead<T, K extends QueryKey>(
  client: QueryClient,
  options: FetchQueryOptions<T, AppError, T, K>,
  sent: Promise<T> | undefined,
): void {
  void client.fetchQuery(sent ? { ...options, queryFn: () => sent } : options).then(
    () => {
      const answered = client.getQueryState(options.queryKey as QueryKey)?.dataUpdatedAt;
      if (answered !== undefined) answeredAtStart.set(hashKey(options.queryKey), answered);
    },
    // Home asks again, and shows the failure, when it is drawn.
    () => undefined,
  );
}

interface AskedQuery {
  queryHash: string;
  state: { dataUpdatedAt: number; isInvalidated: boolean };
}

// Home's refetch on mount: none for a list that still holds the answer asked at the start a moment
// ago. Every later mount, and every other screen reading the same list, asks as it always did.
export function homeRefetchOnMount(query: AskedQuery): boolean {
  const answered = answeredAtStart.get(query.queryHash);
  const fromStart =
    answered !== undefined &&
    query.state.dataUpdatedAt === answered &&
    !query.state.isInvalidated &&
    Date.now() - answered < homeListsFreshFor;
  return !fromStart;
}

// `sent`: the first questions when they were asked before this module ran; asked here otherwise.
// `atHome`: the page opens on Home, whose own lists are then asked for in the same moment, so that
// Home is first drawn with them (or with those still on their way) rather than asking once drawn.
// A large library's list arrives after Home is drawn, and fills it in then, as it did when asked later.
export function startFirstScreen(
  client: QueryClient,
  loaders: FirstScreenLoaders,
  sent?: FirstRequests | null,
  atHome = false,
): void {
  const askStatus = sent ? () => sent.status : undefined;
  const askSettings = sent ? () => sent.settings : undefined;
  void client.fetchQuery(appStatusQuery(askStatus)).then(
    (status) => {
      seedFromStatus(client, status);
      if (!status.onboarding_completed) void loaders.onboarding().catch(() => undefined);
    },
    // The root layout shows the failure when it reads the same query.
    () => undefined,
  );
  void client.prefetchQuery(settingsQuery(client, askSettings));
  if (atHome) {
    const home = sent?.home;
    askAhead(client, recordingsQuery("all"), home?.recordings);
    askAhead(client, screenshotsQuery(), home?.screenshots);
    const recoverable = recoverableSessionsQuery(client);
    const askRecoverable = home ? () => home.recoverable : recoverable.queryFn;
    void client.prefetchQuery({ ...recoverable, queryFn: askRecoverable });
  }
}
