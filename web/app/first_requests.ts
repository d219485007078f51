// The first screen's questions, sent the moment the page's code starts, before the rest of it has
// been read: their answers travel while it runs. Imported first by the main module. When the page
// opens on Home, Home's own lists go with them.

import { api } from "../data/commands";
import type { AppStatus, Recording, RecoverableSession, Screenshot, Settings } from "../data/types";
import { isDesktopShell } from "./environment";

export interface HomeLists {
  recordings: Promise<Recording[]>;
  screenshots: Promise<Screenshot[]>;
  recoverable: Promise<RecoverableSession[]>;
}

export interface FirstRequests {
  status: Promise<AppStatus>;
  settings: Promise<Settings>;
  home?: HomeLists;
}

// The route is in the fragment; an empty one is Home.
export function opensAtHome(hash: string): boolean {
  return hash === "" || hash === "#" || hash === "#/";
}

function send(): FirstRequests | null {
  // Outside the shell nothing is asked.
  if (!isDesktopShell()) return null;
  const requests: FirstRequests = { status: api.getAppStatus(), settings: api.getSettings() };
  if (opensAtHome(window.location.hash)) {
    // As Home's own queries ask for them (recordingsQuery("all"), screenshotsQuery()).
    requests.home = {
      recordings: api.listRecordings({ section: "all", search: null }),
      screenshots: api.listScreenshots(null),
      recoverable: api.listRecoverableSessions(),
    };
  }
  // Their failures are shown by the screens that read them.
  for (const request of [requests.status, requests.settings, ...Object.values(requests.home ?? {})]) {
    request.catch(() => undefined);
  }
  return requests;
}

export const firstRequests = send();
