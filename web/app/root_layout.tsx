// The frame around every route: waits for the application status, sends a first run to onboarding,
// and lays out sidebar, header, the routed screen and the command palette.

import { useEffect, useRef, useState, type MouseEvent } from "react";
import { Outlet, useLocation, useNavigate } from "react-router";

import { ErrorPanel, RefreshError } from "../data/error_panel";
import { useLiveEvents } from "../data/live_events";
import { CommandPalette } from "../data/palette";
import { useAppStatus } from "../data/queries";
import { recorderStore } from "../data/stores";
import { RecordingDialogsHost } from "../library/recording_dialogs";
import { dragRegion } from "../ui/drag_region";
import { AppHeader } from "./app_header";
import { awaitingSetupRedirect, onboardingPath, setupRedirect } from "./first_run";
import { LoadingScreen } from "./loading_screen";
import { Onboarding } from "./screens";
import { Sidebar } from "./sidebar";

export function RootLayout() {
  useLiveEvents();
  const status = useAppStatus();
  const location = useLocation();
  const navigate = useNavigate();
  const pathRef = useRef(location.pathname);
  pathRef.current = location.pathname;
  // When the status data the effect below last acted on arrived; state, so that acting on it draws.
  const [handledAt, setHandledAt] = useState<number | null>(null);

  // Only new status data redirects; onboarding sends the user on by itself when it completes.
  useEffect(() => {
    const data = status.data;
    if (!data) return;
    const at = status.dataUpdatedAt;
    if (!recorderStore.get().snapshot && data.recorder) recorderStore.setSnapshot(data.recorder);
    const target = setupRedirect(data.onboarding_completed, pathRef.current);
    if (!target) return setHandledAt(at);
    // Acted on once setup is drawn (below), or here when the change of route was refused, so the
    // route it leaves is never drawn in between. The route changes once setup's code is here, so
    // that setup is drawn at once rather than held back after an empty frame.
    const ready = target === onboardingPath ? Onboarding.load().catch(() => undefined) : Promise.resolve();
    void ready
      .then(() => navigate(target, { replace: true }))
      .finally(() => {
        if (window.location.hash !== `#${target}`) setHandledAt(at);
      });
  }, [status.data, status.dataUpdatedAt, navigate]);
  useEffect(() => {
    if (location.pathname === onboardingPath && status.data) setHandledAt(status.dataUpdatedAt);
  }, [location.pathname, status.data, status.dataUpdatedAt]);

  if (status.isPending) return <LoadingScreen />;
  // Until the effect above has moved a first run to onboarding, the route it leaves is not drawn:
  // it would only flash. A route reached after that is drawn as it is.
  if (awaitingSetupRedirect(status.data, status.dataUpdatedAt, location.pathname, handledAt)) {
    return <LoadingScreen />;
  }
  // Only a status that never loaded replaces the program; a failed refetch keeps what is shown.
  if (status.isError && status.data === undefined) {
    return (
      <div className="drag-region content-bg flex h-full items-center justify-center p-8" {...dragRegion}>
        <div className="w-full max-w-[28rem]">
          <ErrorPanel error={status.error} onRetry={() => void status.refetch()} />
        </div>
      </div>
    );
  }
  if (location.pathname === onboardingPath) {
    return (
      <div className="content-bg h-full">
        <Outlet />
      </div>
    );
  }

  const skipToContent = (event: MouseEvent) => {
    event.preventDefault();
    document.getElementById("main")?.focus();
  };

  return (
    <div className="flex h-full">
      <a
        href="#main"
        onClick={skipToContent}
        className="sr-only-focusable fixed top-2 left-1/2 z-[100] -translate-x-1/2 rounded-lg bg-primary px-3 py-1.5 text-[13px] font-medium text-primary-foreground"
      >
        Skip to content
      </a>
      <Sidebar />
      <div className="content-bg flex min-w-0 flex-1 flex-col">
        <AppHeader />
        <main id="main" tabIndex={-1} className="min-h-0 flex-1 overflow-y-auto outline-none">
          <RefreshError query={status} className="mx-7 mt-3" />
          <RecordingDialogsHost>
            <Outlet />
          </RecordingDialogsHost>
        </main>
      </div>
      <CommandPalette />
    </div>
  );
}
