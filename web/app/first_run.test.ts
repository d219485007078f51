import { describe, expect, it } from "vitest";

import { awaitingSetupRedirect, setupRedirect } from "./first_run";

describe("a first run's way to setup", () => {
  it.each([
    { name: "a first run on home", completed: false, path: "/", to: "/onboarding" },
    { name: "a first run on an unknown route", completed: false, path: "/nope", to: "/onboarding" },
    { name: "a first run already in setup", completed: false, path: "/onboarding", to: null },
    { name: "a returning user", completed: true, path: "/settings", to: null },
    { name: "a returning user on the setup route", completed: true, path: "/onboarding", to: null },
  ])("new status data: $name", ({ completed, path, to }) => {
    expect(setupRedirect(completed, path)).toBe(to);
  });

  const firstRun = { onboarding_completed: false };
  const returning = { onboarding_completed: true };
  it.each([
    { name: "no status yet", status: undefined, at: 0, path: "/", handled: null, holds: false },
    { name: "new data that leaves the route", status: firstRun, at: 5, path: "/nope", handled: null, holds: true },
    { name: "newer data than the frame acted on", status: firstRun, at: 9, path: "/", handled: 5, holds: true },
    // A route reached after the frame acted (a link, a tray action, a typed address) is drawn:
    // nothing would ever move it.
    { name: "an unknown route reached afterwards", status: firstRun, at: 5, path: "/nope", handled: 5, holds: false },
    { name: "a known route reached afterwards", status: firstRun, at: 5, path: "/settings", handled: 5, holds: false },
    { name: "data that keeps the setup route", status: firstRun, at: 5, path: "/onboarding", handled: null, holds: false },
    { name: "a returning user's new data", status: returning, at: 5, path: "/nope", handled: null, holds: false },
  ])("$name", ({ status, at, path, handled, holds }) => {
    expect(awaitingSetupRedirect(status, at, path, handled)).toBe(holds);
  });
});
