// The first screen's two questions, sent the moment the page's code starts, before the rest of it
// has been read: their answers travel while it runs. Imported first by the main module.

import { api } from "../data/commands";
import type { AppStatus, Settings } from "../data/types";
import { isDesktopShell } from "./environment";

export interface FirstRequests {
  status: Promise<AppStatus>;
  settings: Promise<Settings>;
}

function send(): FirstRequests | null {
  // Outside the shell nothing is asked.
  if (!isDesktopShell()) return null;
  const requests = { status: api.getAppStatus(), settings: api.getSettings() };
  // Their failures are shown by the screens that read them.
  requests.status.catch(() => undefined);
  requests.settings.catch(() => undefined);
  return requests;
}

export const firstRequests = send();
