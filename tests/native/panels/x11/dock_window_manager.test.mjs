// The capture dock under a window manager (Debian's openbox): a floating panel that keeps no part of
// the screen for itself, so a maximised window takes the whole screen, and that stays above it.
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

test("a maximised window takes the whole screen while the dock is shown", async () => {
  const whole = { x: 0, y: 0, width: 1440, height: 900 };
  await waitFor("the window over the whole screen", async () => JSON.stringify(await outerFrame()) === JSON.stringify(whole)).catch(() => {});
  assert.deepEqual(await outerFrame(), whole);
  const dock = await s.window(title);
  assert.equal(dock.x + dock.width, 1440, "the dock stays flush with the screen's side");
});

test("the dock stays above the maximised window, also once that window is raised and active", async () => {
  assert.match(await s.x("xprop", "-name", title, "_NET_WM_STATE"), /_NET_WM_STATE_ABOVE/);
  const idOf = async (name) => Number((await s.x("xdotool", "search", "--onlyvisible", "--name", `^${name}$`)).trim().split("\n")[0]);
  const dock = await idOf(title);
  const window = await idOf(maximised);
  await s.x("xdotool", "windowactivate", "--sync", String(window));
  await s.x("xdotool", "windowraise", String(window));
  // The window manager's stacking order, bottom to top.
  const stacking = async () => (await s.x("xprop", "-root", "_NET_CLIENT_LIST_STACKING")).match(/0x[0-9a-f]+/gi).map(Number);
  await waitFor("the window raised", async () => (await stacking()).includes(window));
  const order = await stacking();
  assert.ok(order.indexOf(dock) > order.indexOf(window), `the dock ${dock} is below the window ${window}: ${order.join(" ")}`);
});
