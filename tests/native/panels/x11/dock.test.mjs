// The capture dock on a private X server: placement, buttons, the More menu, folding, dragging it
// to another edge and what it keeps in the native user defaults.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { readFileSync, existsSync } from "node:fs";
import { join } from "node:path";

import { openSession, waitFor, sleep, filePixel, near, settle } from "./session.mjs";

const title = "kovane capture capture dock";
let s;
let driver;

const defaults = () => {
  const file = join(s.env.XDG_CONFIG_HOME, "com.kovane.capture", "com.kovane.capture.native.json");
  return existsSync(file) ? JSON.parse(readFileSync(file, "utf8")) : {};
};
const rgb = (hex) => [1, 3, 5].map((i) => parseInt(hex.slice(i, i + 2), 16));
const centre = (frame, e) => ({ x: frame.x + e.x + e.width / 2, y: frame.y + e.y + e.height / 2 });

before(async () => {
  s = await openSession({ width: 1440, height: 900 });
  await s.x("xsetroot", "-solid", "#204060");
  driver = s.startDriver();
});
after(async () => s.close());

test("a state sent before the dock shows is applied when it shows, flush right and centred", async () => {
  const state = { state: "idle", screenshot_timer_seconds: 5 };
  assert.deepEqual(await driver.call("update_capture_panel", state), { ok: true, result: null });
  await settle(300);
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

test("screenshots and recordings show what lies under the dock: a window, else the desktop", async (t) => {
  const frame = await s.window(title);
  const middle = frame.y + Math.round(frame.height / 2);
  const windowColour = [0xc0, 0x30, 0x10];
  const desktopColour = [0x20, 0x40, 0x60];
  const under = await s.colourWindow("under the dock", "#C03010", { x: frame.x - 80, y: middle - 40, width: 140, height: 80 });
  try {
    // Shown again, the dock stands above the window.
    await driver.call("hide_capture_panel");
    await waitFor("the dock hidden", async () => !(await s.windowShown(title)));
    await driver.call("show_capture_panel");
    await waitFor("the dock over the window", async () => (await s.windowShown(title)) && !near(rgb(await s.pixel(frame.x + 30, middle)), windowColour));
    const spots = [
      { at: [frame.x + 30, middle], want: windowColour },
      { at: [frame.x + 30, frame.y + 40], want: desktopColour },
      { at: [frame.x + 55, frame.y + frame.height - 40], want: desktopColour },
    ];
    const displayId = (await driver.call("enumerate_displays")).result[0].id;
    const shot = join(s.home, "under-the-dock.png");
    const taken = await driver.call("take_screenshot", {
      source: { type: "display", display_id: displayId },
      output_path: shot,
      format: "png",
      show_cursor: false,
      live: true,
    });
    assert.equal(taken.ok, true, JSON.stringify(taken));
    for (const { at, want } of spots) {
      const got = filePixel(shot, ...at);
      assert.ok(near(got, want), `the screenshot at ${at} is ${got}, not ${want}`);
    }

    const params = s.captureParams("under-the-dock", { displayId });
    const movie = params.output_path;
    const started = await driver.call("start_capture", params);
    if (!started.ok && started.error.code === "NotSupported") return t.skip("this build records nothing");
    assert.equal(started.ok, true, JSON.stringify(started));
    await sleep(1000);
    assert.equal((await driver.call("stop_capture")).ok, true);
    for (const { at, want } of spots) {
      const got = filePixel(movie, ...at);
      assert.ok(near(got, want), `the recording at ${at} is ${got}, not ${want}`);
    }
  } finally {
    under.kill();
  }
});

test("every button of the idle layout sends its action and changes nothing itself", async () => {
  const frame = await s.window(title);
  const layout = await s.layout("dock", JSON.stringify({ state: "idle", screenshot_timer_seconds: 5 }), "right");
  const expected = [
    { label: "Screenshot an area", action: "screenshot_area" },
    { label: "Screenshot full screen", action: "screenshot_display" },
    { label: "Scrolling screenshot", action: "screenshot_scroll" },
    { label: "Screenshot timer", action: "cycle_screenshot_timer" },
    { label: "Record an area", action: "record_area" },
    { label: "Record full screen", action: "record_display" },
    { label: "Microphone", action: "toggle_microphone" },
    { label: "System audio", action: "toggle_system_audio" },
    { label: "Webcam", action: "toggle_camera" },
  ];
  assert.deepEqual(
    layout.elements.filter((e) => e.action).map((e) => e.label),
    expected.map((e) => e.label),
  );
  for (const { label, action } of expected) {
    const seen = driver.events.length;
    const at = centre(frame, layout.elements.find((e) => e.label === label));
    await s.click(at.x, at.y);
    const event = await driver.event("panel_action", { after: seen });
    assert.deepEqual(event.data, { action }, label);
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
  await settle(400);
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
  // The edge, the place and the display are written one after the other: wait for the last.
  const saved = await waitFor("the saved place", () => {
    const now = defaults();
    return now.capture_dock_edge === "top" && now.capture_dock_display !== undefined && now;
  });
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
