// What the first screen needs, asked for as soon as the main module runs rather than once React has
// rendered the frame that asks: the application status decides between onboarding and Home, and
// whichever it is starts loading at once.

import type { QueryClient } from "@tanstack/react-query";

import { appStatusQuery, settingsQuery } from "../data/queries";
import { queryKeys } from "../data/query_keys";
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

// Home's lists are not asked for here: a large library's answer takes the page a while to read, and
// Home is drawn before it, with its lists filled in when they come.
// `sent`: the two questions when they were asked before this module ran; asked here otherwise.
export function startFirstScreen(client: QueryClient, loaders: FirstScreenLoaders, sent?: FirstRequests | null): void {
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
}
