// The page's one data cache.

import { focusManager, QueryClient } from "@tanstack/react-query";

import type { AppError } from "./app_error";
import { keepSettingsWritesOnLeaving } from "./settings_write";

// Every failure reaching the cache went through the command client, so it is an AppError.
declare module "@tanstack/react-query" {
  interface Register {
    defaultError: AppError;
  }
}

export function createQueryClient(): QueryClient {
  return new QueryClient({
    defaultOptions: {
      queries: { retry: false, refetchOnWindowFocus: false },
      mutations: { retry: false },
    },
  });
}

export const queryClient = createQueryClient();

if (typeof window !== "undefined" && typeof window.addEventListener === "function") {
  keepSettingsWritesOnLeaving(queryClient);
}

// Entries marked for it refetch when the window regains focus, not only when the page becomes visible:
// the shell's window can take the focus back while the page never stopped being visible.
if (typeof window !== "undefined" && typeof window.addEventListener === "function") {
  focusManager.setEventListener((handleFocus) => {
    const listener = () => handleFocus();
    window.addEventListener("visibilitychange", listener, false);
    window.addEventListener("focus", listener, false);
    return () => {
      window.removeEventListener("visibilitychange", listener);
      window.removeEventListener("focus", listener);
    };
  });
}
