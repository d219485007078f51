// The capture dock on displays other than one large one, on private X servers: it moves onto the
// main display when its own display goes away, and it stays whole on a small display at two pixels
// a point.
import { test, before, after, describe } from "node:test";
import assert from "node:assert/strict";
import { mkdirSync, writeFileSync } from "node:fs";
import { join } from "node:path";

import { openSession, waitFor, sideBySide } from "./session.mjs";

const title = "kovane capture capture dock";

describe("two displays", () => {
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
});

describe("a small display at two pixels a point", () => {
  let s;
  let driver;
  before(async () => {
    s = await openSession({ width: 1366, height: 768, env: { GDK_SCALE: "2" } });
    driver = s.startDriver();
  });
  after(async () => s.close());

  test("the dock is drawn smaller so that it stays on the display, and its buttons still answer", async () => {
    await driver.call("show_capture_panel");
    await waitFor("the dock", () => s.windowShown(title));
    for (const state of ["idle", "recording"]) {
      await driver.call("update_capture_panel", { state });
      const layout = await s.layout("dock", JSON.stringify({ state }), "right");
      // Window pixels per layout point: two pixels a point, times the dock's own scale.
      const frame = await waitFor("the dock's size for the state", async () => {
        const f = await s.window(title);
        return Math.abs(f.width / f.height - layout.width / layout.height) < 0.02 && f;
      });
      assert.ok(frame.y >= 0 && frame.y + frame.height <= 768, `${state}: ${JSON.stringify(frame)}`);
      assert.ok(frame.x >= 0 && frame.x + frame.width <= 1366, `${state}: ${JSON.stringify(frame)}`);
      const perPoint = frame.height / layout.height;
      assert.ok(perPoint < 2, `${state}: drawn smaller`);
      const button = layout.elements.find((e) => e.action === (state === "idle" ? "record_display" : "stop"));
      const seen = driver.events.length;
      await s.click(frame.x + (button.x + button.width / 2) * perPoint, frame.y + (button.y + button.height / 2) * perPoint);
      assert.deepEqual((await driver.event("panel_action", { after: seen })).data, { action: button.action }, state);
    }
  });
});
