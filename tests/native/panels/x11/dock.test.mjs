// The capture dock on a private X server: placement, buttons, the More menu, folding, dragging it
// to another edge and what it keeps in the native user defaults.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { readFileSync, existsSync } from "node:fs";
import { join } from "node:path";

import { openSession, waitFor, sleep } from "./session.mjs";

const title = "kovane capture capture dock";
let s;
let driver;

const defaults = () => {
  const file = join(s.env.XDG_CONFIG_HOME, "com.kovane.capture", "com.kovane.capture.native.json");
  return existsSync(file) ? JSON.parse(readFileSync(file, "utf8")) : {};
};
const centre = (frame, e) => ({ x: frame.x + e.x + e.width / 2, y: frame.y + e.y + e.height / 2 });

before(async () => {
  s = await openSession({ width: 1440, height: 900 });
  driver = s.startDriver();
});
after(async () => s.close());

test("a state sent before the dock shows is applied when it shows, flush right and centred", async () => {
  const state = { state: "idle", screenshot_timer_seconds: 5 };
  assert.deepEqual(await driver.call("update_capture_panel", state), { ok: true, result: null });
  await sleep(300);
  assert.equal(await s.windowShown(title), false);
  await driver.call("show_capture_panel");
  await driver.call("show_capture_panel");
  await waitFor("the dock", () => s.windowShown(title));
  const layout = await s.layout("dock", JSON.stringify(state), "right");
  const frame = await s.window(title);
  assert.deepEqual(frame, { x: 1440 - 60, y: Math.round(450 - layout.height / 2), width: 60, height: Math.round(layout.height) });
  const out = await s.x("xdotool", "search", "--onlyvisible", "--name", `^${title}$`);
  assert.equal(out.trim().split("\n").length, 1, "a second show makes no second dock");
});

test("every button of the idle layout sends its action and changes nothing itself", async () => {
  const frame = await s.window(title);
  const layout = await s.layout("dock", JSON.stringify({ state: "idle", screenshot_timer_seconds: 5 }), "right");
  const buttons = layout.elements.filter((e) => e.action);
  assert.equal(buttons.length, 9);
  for (const button of buttons) {
    const seen = driver.events.length;
    const at = centre(frame, button);
    await s.click(at.x, at.y);
    const event = await driver.event("panel_action", { after: seen });
    assert.deepEqual(event.data, { action: button.action }, button.label);
  }
  assert.deepEqual(await s.window(title), frame);
});

test("the More menu sends the window actions", async () => {
  const frame = await s.window(title);
  const layout = await s.layout("dock", JSON.stringify({ state: "idle", screenshot_timer_seconds: 5 }), "right");
  const more = layout.elements.find((e) => e.label === "More capture options");
  const at = centre(frame, more);
  const seen = driver.events.length;
  await s.click(at.x, at.y);
  await sleep(400);
  // The first item: "Screenshot a Window…".
  await s.x("xdotool", "key", "Down", "Return");
  const event = await driver.event("panel_action", { after: seen });
  assert.deepEqual(event.data, { action: "screenshot_window" });
});

test("dragging the grip to the top turns the dock and keeps its edge, place and display", async () => {
  const frame = await s.window(title);
  const layout = await s.layout("dock", JSON.stringify({ state: "idle", screenshot_timer_seconds: 5 }), "right");
  const grip = centre(frame, layout.elements[0]);
  await s.drag(grip, { x: 600, y: 4 }, 30);
  const saved = await waitFor("the saved edge", () => defaults().capture_dock_edge === "top" && defaults());
  // The edge is saved as the drop is taken; the window turns a moment later.
  const turned = await waitFor("the turned dock", async () => {
    const frame = await s.window(title);
    return frame.y === 0 && frame.height === 60 && frame;
  });
  assert.ok(turned.width > 300);
  assert.ok(saved.capture_dock_fraction > 0 && saved.capture_dock_fraction < 1, JSON.stringify(saved));
  assert.equal(typeof saved.capture_dock_display, "number");

  // Hidden and shown again, it comes back where it was left.
  await driver.call("hide_capture_panel");
  await waitFor("the dock hidden", async () => !(await s.windowShown(title)));
  await driver.call("show_capture_panel");
  await waitFor("the dock", () => s.windowShown(title));
  await waitFor("the dock where it was left", async () => JSON.stringify(await s.window(title)) === JSON.stringify(turned)).catch(() => {});
  assert.deepEqual(await s.window(title), turned);
});

test("folding keeps the folded state, and a recording unfolds the dock", async () => {
  const frame = await s.window(title);
  const layout = await s.layout("dock", JSON.stringify({ state: "idle", screenshot_timer_seconds: 5 }), "top");
  const fold = layout.elements[layout.elements.length - 1];
  const at = centre(frame, fold);
  await s.click(at.x, at.y);
  await waitFor("the folded state", () => defaults().capture_panel_collapsed === true);
  await waitFor("the tab", async () => (await s.window(title)).width === 60);
  assert.equal((await s.window(title)).height, 24);

  await driver.call("update_capture_panel", { state: "recording" });
  await waitFor("the unfolded dock", () => defaults().capture_panel_collapsed === false);
  const recording = await s.layout("dock", JSON.stringify({ state: "recording" }), "top");
  await waitFor("the recording controls", async () => (await s.window(title)).width === Math.round(recording.width));
  const stop = recording.elements.find((e) => e.action === "stop");
  const open = await s.window(title);
  const seen = driver.events.length;
  const at2 = centre(open, stop);
  await s.click(at2.x, at2.y);
  assert.deepEqual((await driver.event("panel_action", { after: seen })).data, { action: "stop" });
  await driver.call("hide_capture_panel");
  await driver.call("hide_capture_panel");
  await waitFor("the dock hidden", async () => !(await s.windowShown(title)));
});
