// First, so that the first screen's questions are on their way while the rest is read.
import { firstRequests, opensAtHome } from "./first_requests";
import "../ui/theme.css";

import { StrictMode } from "react";
import { createRoot } from "react-dom/client";

import { queryClient } from "../data/query_client";
import { applyDarkClass, applyReduceMotion, launchMotion, launchTheme, resolveAppearance } from "./appearance";
import { isDesktopShell } from "./environment";
import { startFirstScreen } from "./first_screen";
import { AppProviders } from "./providers";
import { Onboarding } from "./screens";
import { UnsupportedEnvironment } from "./unsupported_environment";

const root = createRoot(document.getElementById("root")!);

if (isDesktopShell()) {
  // Before the first render, which is drawn before the effects that apply the appearance run.
  const launch = resolveAppearance(
    launchTheme(),
    launchMotion(),
    window.matchMedia("(prefers-color-scheme: dark)").matches,
    window.matchMedia("(prefers-reduced-motion: reduce)").matches,
  );
  applyDarkClass(launch.isDark);
  applyReduceMotion(launch.reduceMotion);
  startFirstScreen(queryClient, { onboarding: Onboarding.load }, firstRequests, opensAtHome(window.location.hash));
  root.render(
    <StrictMode>
      <AppProviders />
    </StrictMode>,
  );
} else {
  // Outside the shell nothing starts: no command, no event.
  applyDarkClass(window.matchMedia("(prefers-color-scheme: dark)").matches);
  root.render(<UnsupportedEnvironment />);
}
