// The capture dock on two displays of a private X server: it stays on the display it was left on,
// and moves onto the main one when that display goes away.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { mkdirSync, writeFileSync } from "node:fs";
import { join } from "node:path";

import { openSession, waitFor, sideBySide } from "./session.mjs";

const title = "kovane capture capture dock";
let s;
let driver;

before(async () => {
  s = await openSession({ monitors: sideBySide });
  driver = s.startDriver();
});
after(async () => s.close());

test("the dock moves onto the main display when its own display is taken away", async () => {
  const right = (await driver.call("enumerate_displays")).result.find((d) => d.name === "RIGHT");
  const folder = join(s.env.XDG_CONFIG_HOME, "com.kovane.capture");
  mkdirSync(folder, { recursive: true });
  writeFileSync(
    join(folder, "com.kovane.capture.native.json"),
    JSON.stringify({ capture_dock_edge: "right", capture_dock_display: right.id, capture_dock_fraction: 0.5 }),
  );
  await driver.call("show_capture_panel");
  await waitFor("the dock", () => s.windowShown(title));
  assert.equal((await s.window(title)).x, 1440 - 60);

  await s.x("xrandr", "--delmonitor", "RIGHT");
  await waitFor("the dock on the left display's right edge", async () => (await s.window(title)).x === 720 - 60);
});
