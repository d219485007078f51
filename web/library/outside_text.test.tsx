import { QueryClient, QueryClientProvider } from "@tanstack/react-query";
import type { ReactNode } from "react";
import { renderToStaticMarkup } from "react-dom/server";
import { MemoryRouter } from "react-router";
import { describe, expect, it } from "vitest";

import { installFakeBridge } from "../data/fake_bridge";
import type { CaptureWindow, Screenshot } from "../data/types";
import { WindowPicker } from "../recorder/source_pickers";
import { ScreenshotCard, type ScreenshotActions } from "../screenshots/screenshot_card";
import { TooltipProvider } from "../ui/tooltip";
import { recording } from "./test_fixtures";
import { RecordingCard } from "./recording_card";

// Titles and names come from outside: other programs' windows and whatever a user typed.
const hostile = `<img src=x onerror="alert(1)">`;

const render = (node: ReactNode) =>
  renderToStaticMarkup(
    <QueryClientProvider client={new QueryClient()}>
      <TooltipProvider>
        <MemoryRouter>{node}</MemoryRouter>
      </TooltipProvider>
    </QueryClientProvider>,
  );

const window: CaptureWindow = {
  id: 7,
  title: hostile,
  app_name: `<b>${hostile}</b>`,
  bundle_id: "",
  pid: 1,
  frame: { x: 0, y: 0, width: 640, height: 480 },
  display_id: 1,
  scale_factor: 1,
  is_on_screen: true,
};

const shot: Screenshot = {
  id: "s1",
  file_path: "/p/a.png",
  title: hostile,
  width: 10,
  height: 10,
  file_size: 10,
  format: "png",
  thumbnail_path: null,
  file_exists: true,
  created_at: "2026-01-05T09:00:00.000Z",
};
const noop = () => undefined;
const actions: ScreenshotActions = {
  copy: noop,
  copyText: noop,
  pin: noop,
  open: noop,
  reveal: noop,
  share: noop,
  saveCopy: noop,
  trash: noop,
};

describe("outside text", () => {
  installFakeBridge();

  it.each([
    {
      name: "a window's title and application name",
      node: <WindowPicker windows={[window]} isLoading={false} isFetching={false} error={null} onRefresh={noop} selectedId={null} onSelect={noop} />,
    },
    { name: "a recording's title", node: <RecordingCard recording={recording({ title: hostile })} /> },
    { name: "a screenshot's title", node: <ScreenshotCard shot={shot} selected={false} onSelect={noop} actions={actions} /> },
  ])("shows $name as text, never as markup", ({ node }) => {
    const html = render(node);
    expect(html).not.toContain("<img src=x");
    expect(html).not.toContain("<b>");
    expect(html).toContain("&lt;img src=x");
  });
});
