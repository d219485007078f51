// The first screen's two questions, sent before the rest of the page's code has been read: the page
// loads this module on its own, ahead of the main one, which imports the same instance.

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
