// When the frame sends a first run to setup. Only newly arrived application status redirects, so
// a route reached afterwards (a link, a tray action, an address typed by hand) is shown as it is;
// until the frame has acted on new status data, a route it is about to leave is not drawn.

export const onboardingPath = "/onboarding";

// Where new status data sends the route, or null to stay.
export function setupRedirect(onboardingCompleted: boolean, path: string): string | null {
  return !onboardingCompleted && path !== onboardingPath ? onboardingPath : null;
}

// True while the frame has yet to act on status data that moves the route to setup (handledAt: when
// the data it last acted on arrived): drawing the route meanwhile would only flash it. Once acted
// on, every route is drawn.
export function awaitingSetupRedirect(
  status: { onboarding_completed: boolean } | undefined,
  dataUpdatedAt: number,
  path: string,
  handledAt: number | null,
): boolean {
  if (!status || handledAt === dataUpdatedAt) return false;
  return setupRedirect(status.onboarding_completed, path) !== null;
}
