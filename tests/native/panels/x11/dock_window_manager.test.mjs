// The capture dock under a window manager (Debian's openbox): it keeps its strip of the screen's
// edge as desktop panels do, so a maximised window ends beside it, wherever the dock sits, folded
// or not, and takes the whole screen again once the dock has gone.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { writeFileSync } from "node:fs";
import { join } from "node:path";

import { openSession, waitFor } from "./session.mjs";

const title = "kovane capture capture dock";
const idle = { state: "idle" };
let s;
let driver;

// The window manager maximises the window of this title as it maps it.
const maximised = "maximised";
const config = `<?xml version="1.0" encoding="UTF-8"?>
<openbox_config xmlns="http://openbox.org/3.4/rc">
  <applications><application title="${maximised}"><maximized>yes</maximized></application></applications>
</openbox_config>
`;

// The maximised window with its frame (the title bar the window manager adds above it).
async function outerFrame() {
  const frame = await s.window(maximised);
  const extents = (await s.x("xprop", "-name", maximised, "_NET_FRAME_EXTENTS")).match(/\d+/g)?.map(Number) ?? [0, 0, 0, 0];
  const [left, right, top, bottom] = extents;
  return { x: frame.x - left, y: frame.y - top, width: frame.width + left + right, height: frame.height + top + bottom };
}

const centre = (frame, e) => ({ x: frame.x + e.x + e.width / 2, y: frame.y + e.y + e.height / 2 });

before(async () => {
  s = await openSession({ width: 1440, height: 900 });
  const file = join(s.home, "openbox.xml");
  writeFileSync(file, config);
  s.spawn("openbox", ["--sm-disable", "--config-file", file]);
  await waitFor("the window manager", async () => /_NET_SUPPORTING_WM_CHECK\(WINDOW\)/.test(await s.x("xprop", "-root")));
  driver = s.startDriver();
  await driver.call("update_capture_panel", idle);
  await driver.call("show_capture_panel");
  await waitFor("the dock", () => s.windowShown(title));
  s.spawn("ffplay", ["-loglevel", "quiet", "-window_title", maximised, "-f", "lavfi", "-i", "color=c=0x30C010:size=320x240:rate=5"]);
  await waitFor("the maximised window", () => s.windowShown(maximised));
});
after(async () => s.close());

// Waits until the maximised window fills exactly `want`, the screen less the dock's strip.
async function fills(what, want) {
  await waitFor(what, async () => JSON.stringify(await outerFrame()) === JSON.stringify(want)).catch(() => {});
  assert.deepEqual(await outerFrame(), want, what);
}

test("a maximised window ends beside the dock on the right edge", async () => {
  const dock = await s.window(title);
  assert.equal(dock.x + dock.width, 1440, "the dock stays flush with the screen's side");
  await fills("the window beside the dock", { x: 0, y: 0, width: dock.x, height: 900 });
});

test("folded, the dock keeps only its tab's strip; unfolded, its whole width again", async () => {
  const layout = await s.layout("dock", JSON.stringify(idle), "right");
  const fold = centre(await s.window(title), layout.elements[layout.elements.length - 1]);
  await s.click(fold.x, fold.y);
  await waitFor("the tab", async () => (await s.window(title)).width === 24);
  const tab = await s.window(title);
  assert.equal(tab.x, 1440 - 24);
  await fills("the window beside the tab", { x: 0, y: 0, width: 1440 - 24, height: 900 });

  await s.click(tab.x + tab.width / 2, tab.y + tab.height / 2);
  await waitFor("the unfolded dock", async () => (await s.window(title)).width === 60);
  await fills("the window beside the unfolded dock", { x: 0, y: 0, width: 1440 - 60, height: 900 });
});

test("dragged to the top, the dock keeps the top strip instead", async () => {
  const layout = await s.layout("dock", JSON.stringify(idle), "right");
  const grip = centre(await s.window(title), layout.elements[0]);
  await s.drag(grip, { x: 600, y: 4 }, 30);
  await waitFor("the dock on the top edge", async () => {
    const frame = await s.window(title);
    return frame.y === 0 && frame.height === 60;
  });
  await fills("the window below the dock", { x: 0, y: 60, width: 1440, height: 900 - 60 });
});

test("once the dock is hidden the maximised window takes the whole screen", async () => {
  await driver.call("hide_capture_panel");
  await waitFor("the dock hidden", async () => !(await s.windowShown(title)));
  await fills("the window over the whole screen", { x: 0, y: 0, width: 1440, height: 900 });
});
