// The route table. Routes live in the URL fragment; every screen but home loads on first use.

import { lazy, Suspense, useEffect, type ComponentType, type ReactNode } from "react";
import { Navigate, useParams, type RouteObject } from "react-router";

import { EditorSkeleton } from "../editor/editor_skeleton";
import { HomeScreen } from "./home/home_screen";
import { RootLayout } from "./root_layout";
import { RouteError } from "./route_error";

export function lazyScreen(load: () => Promise<{ default: ComponentType }>, fallback: ReactNode = null): ComponentType {
  const Screen = lazy(load);
  return function LazyScreen() {
    return (
      <Suspense fallback={fallback}>
        <Screen />
      </Suspense>
    );
  };
}

const Recorder = lazyScreen(() => import("../recorder/recorder_screen"));
const Recordings = lazyScreen(() => import("../library/recordings_screen"));
const RecordingDetail = lazyScreen(() => import("../library/recording_detail_screen"));
const Screenshots = lazyScreen(() => import("../screenshots/screenshots_screen"));
const ScreenshotEditor = lazyScreen(() => import("../screenshots/screenshot_editor_screen"));
const loadEditor = () => import("../editor/editor_screen");
const Editor = lazyScreen(loadEditor, <EditorSkeleton />);
const Project = lazyScreen(() => import("../projects/project_screen"));
const Settings = lazyScreen(() => import("../settings/settings_screen"));
// Asked for as soon as the status says setup is due, before the route changes to it.
export const loadOnboarding = () => import("../onboarding/onboarding_screen");
const Onboarding = lazyScreen(loadOnboarding);
const NotFound = lazyScreen(() => import("./not_found"));

export const recorderModes = ["screen", "window", "area", "camera", "device"] as const;

function RecorderRoute() {
  const { mode } = useParams();
  if (!recorderModes.includes(mode as (typeof recorderModes)[number])) {
    return <Navigate to="/record/screen" replace />;
  }
  return <Recorder />;
}

// The editor is opened from the recordings library and a recording's page: its code loads once they
// have stood for a moment, so the first edit does not wait for it.
function LoadingEditorSoon({ children }: { children: ReactNode }) {
  useEffect(() => {
    const timer = window.setTimeout(() => void loadEditor().catch(() => undefined), 1500);
    return () => window.clearTimeout(timer);
  }, []);
  return children;
}

const screens: RouteObject[] = [
  { index: true, element: <HomeScreen /> },
  { path: "record/:mode", element: <RecorderRoute /> },
  {
    path: "recordings",
    element: (
      <LoadingEditorSoon>
        <Recordings />
      </LoadingEditorSoon>
    ),
  },
  {
    path: "recordings/:id",
    element: (
      <LoadingEditorSoon>
        <RecordingDetail />
      </LoadingEditorSoon>
    ),
  },
  { path: "screenshots", element: <Screenshots /> },
  { path: "screenshots/:id/edit", element: <ScreenshotEditor /> },
  { path: "editor/:id", element: <Editor /> },
  { path: "projects/:id", element: <Project /> },
  { path: "projects/:projectId/clips/:clipId", element: <Editor /> },
  { path: "settings/:section?", element: <Settings /> },
  { path: "onboarding", element: <Onboarding /> },
  { path: "*", element: <NotFound /> },
];

export const routes: RouteObject[] = [
  {
    path: "/",
    element: <RootLayout />,
    // A pathless route around the screens: a screen that fails to load or render is replaced inside
    // the frame, which keeps the live events.
    children: [{ errorElement: <RouteError />, children: screens }],
  },
];
