// The screens that load on first use, each with the code it needs fetched when it is first shown.

import { lazy, Suspense, useState, type ComponentType, type ReactNode } from "react";

import { EditorSkeleton } from "../editor/editor_skeleton";

type ScreenModule = { default: ComponentType };

export type LazyScreen = ComponentType & {
  // Fetches the screen's code ahead of its route; the screen is then drawn at once when shown.
  load: () => Promise<ScreenModule>;
};

// A screen whose code is here already (loaded ahead, or by an earlier visit) is drawn directly: a
// lazy component suspends even then, and React holds a screen that suspended back for up to 300 ms
// after its empty place was drawn. Each mounted screen keeps the way it was drawn first, so code
// arriving later never remounts it.
export function lazyScreen(load: () => Promise<ScreenModule>, fallback: ReactNode = null): LazyScreen {
  let loaded: ComponentType | null = null;
  const remembered = () =>
    load().then((module) => {
      loaded = module.default;
      return module;
    });
  const Lazy = lazy(remembered);
  function Screen() {
    const [Loaded] = useState(() => loaded);
    if (Loaded) return <Loaded />;
    return (
      <Suspense fallback={fallback}>
        <Lazy />
      </Suspense>
    );
  }
  return Object.assign(Screen, { load: remembered });
}

export const Recorder = lazyScreen(() => import("../recorder/recorder_screen"));
export const Recordings = lazyScreen(() => import("../library/recordings_screen"));
export const RecordingDetail = lazyScreen(() => import("../library/recording_detail_screen"));
export const Screenshots = lazyScreen(() => import("../screenshots/screenshots_screen"));
export const ScreenshotEditor = lazyScreen(() => import("../screenshots/screenshot_editor_screen"));
export const Editor = lazyScreen(() => import("../editor/editor_screen"), <EditorSkeleton />);
export const Project = lazyScreen(() => import("../projects/project_screen"));
export const Settings = lazyScreen(() => import("../settings/settings_screen"));
// Asked for as soon as the status says setup is due, before the route changes to it.
export const Onboarding = lazyScreen(() => import("../onboarding/onboarding_screen"));
export const NotFound = lazyScreen(() => import("./not_found"));
