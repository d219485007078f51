// The route table. Routes live in the URL fragment; every screen but home loads on first use.

import { useEffect, type ReactNode } from "react";
import { Navigate, useParams, type RouteObject } from "react-router";

import { HomeScreen } from "./home/home_screen";
import { RootLayout } from "./root_layout";
import { RouteError } from "./route_error";
import {
  Editor,
  NotFound,
  Onboarding,
  Project,
  Recorder,
  RecordingDetail,
  Recordings,
  Screenshots,
  ScreenshotEditor,
  Settings,
} from "./screens";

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
    const timer = window.setTimeout(() => void Editor.load().catch(() => undefined), 1500);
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
