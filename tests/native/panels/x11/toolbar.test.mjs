// The recording toolbar on a private X server, shown and hidden by real recordings: where it sits,
// what its buttons send, that it follows the host's updates only, and that the recording leaves it out.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { join } from "node:path";

import { openSession, waitFor, filePixel, near, settle } from "./session.mjs";

const title = "kovane capture recording controls";
const desktop = "#20A040";
let s;
let driver;
let displayId;
let recording = true;

const startParams = (name, toolbar) => s.captureParams(name, { displayId, width: 720, height: 450, toolbar });
const centre = (frame, e) => ({ x: frame.x + e.x + e.width / 2, y: frame.y + e.y + e.height / 2 });

before(async () => {
  s = await openSession({ width: 1440, height: 900 });
  await s.x("xsetroot", "-solid", desktop);
  driver = s.startDriver();
  const displays = await driver.call("enumerate_displays");
  displayId = displays.result[0].id;
  // A build without the recording engine cannot show the toolbar.
  const probe = await driver.call("start_capture", startParams("probe", { show: false }));
  if (probe.ok) await driver.call("stop_capture");
  recording = probe.ok || probe.error.code !== "NotSupported";
});
after(async () => s.close());

test("a recording that asks for the toolbar shows it centred near the top; its buttons only tell the host", async (t) => {
  if (!recording) return t.skip("this build records nothing");
  const started = await driver.call("start_capture", startParams("full", { show: true }));
  assert.equal(started.ok, true, JSON.stringify(started));
  await waitFor("the toolbar", () => s.windowShown(title));
  const layout = await s.layout("toolbar", JSON.stringify({ compact: false, microphone: false, camera: false }));
  const frame = await s.window(title);
  assert.deepEqual(frame, { x: Math.round(720 - layout.width / 2), y: 12, width: Math.round(layout.width), height: 44 });
  assert.deepEqual(
    layout.buttons.map((b) => b.action),
    ["pause", "screenshot", "toggle_microphone", "stop"],
  );

  // Every button sends its action and nothing else happens: the recording runs on.
  for (const button of layout.buttons) {
    const seen = driver.events.length;
    const at = centre(frame, button);
    await s.click(at.x, at.y);
    const event = await driver.event("toolbar_action", { after: seen });
    assert.deepEqual(event.data, { action: button.action });
  }
  assert.equal((await driver.call("capture_status")).result.state, "recording");

  // Paused by the host: the same place now sends "resume".
  assert.deepEqual(await driver.call("update_toolbar", { state: "paused", microphone_enabled: false }), { ok: true, result: null });
  await settle(300);
  const seen = driver.events.length;
  const pause = centre(frame, layout.buttons[0]);
  await s.click(pause.x, pause.y);
  const resumed = await driver.event("toolbar_action", { after: seen });
  assert.deepEqual(resumed.data, { action: "resume" });

  const stopped = await driver.call("stop_capture");
  assert.equal(stopped.ok, true, JSON.stringify(stopped));
  await waitFor("the toolbar to go", async () => !(await s.windowShown(title)));

  // The movie shows the desktop where the toolbar was: our own windows are left out.
  const scale = 720 / 1440;
  const x = Math.round((frame.x + frame.width / 2) * scale);
  const y = Math.round((frame.y + frame.height / 2) * scale);
  const got = filePixel(join(s.home, "full.mp4"), x, y);
  assert.ok(near(got, [0x20, 0xa0, 0x40], 12), `the recorded pixel under the toolbar is ${got}, not the desktop's ${desktop}`);
});

test("compact, hidden and absent toolbar settings", async (t) => {
  if (!recording) return t.skip("this build records nothing");
  const cases = [
    { name: "compact", toolbar: { show: true, compact: true }, shown: true },
    { name: "show false", toolbar: { show: false, compact: true }, shown: false },
    { name: "no toolbar object", toolbar: undefined, shown: false },
  ];
  for (const c of cases) {
    const started = await driver.call("start_capture", startParams(c.name.replaceAll(" ", "-"), c.toolbar));
    assert.equal(started.ok, true, `${c.name}: ${JSON.stringify(started)}`);
    if (c.shown) {
      await waitFor("the toolbar", () => s.windowShown(title));
      const layout = await s.layout("toolbar", JSON.stringify({ compact: true, microphone: false, camera: false }));
      assert.equal((await s.window(title)).width, Math.round(layout.width), c.name);
      assert.deepEqual(layout.buttons.map((b) => b.action), ["pause", "stop"], c.name);
    } else {
      await settle(700);
      assert.equal(await s.windowShown(title), false, c.name);
    }
    assert.equal((await driver.call("stop_capture")).ok, true, c.name);
    await waitFor("no toolbar", async () => !(await s.windowShown(title)));
  }
});

test("a camera switched on during the recording widens the toolbar about its middle, Stop still on it", async (t) => {
  if (!recording) return t.skip("this build records nothing");
  assert.equal((await driver.call("start_capture", startParams("camera-later", { show: true }))).ok, true);
  await waitFor("the toolbar", () => s.windowShown(title));
  const before = await s.window(title);
  const update = { state: "recording", microphone_enabled: false, camera_enabled: true, camera_visible: true };
  assert.deepEqual(await driver.call("update_toolbar", update), { ok: true, result: null });
  const layout = await s.layout("toolbar", JSON.stringify({ compact: false, microphone: false, camera: true }));
  const after = await waitFor("the wider toolbar", async () => {
    const frame = await s.window(title);
    return frame.width === Math.round(layout.width) && frame;
  });
  assert.ok(Math.abs(after.x + after.width / 2 - (before.x + before.width / 2)) <= 1, JSON.stringify({ before, after }));
  const stop = layout.buttons.find((b) => b.action === "stop");
  assert.ok(stop.x + stop.width <= after.width, "Stop lies inside the toolbar");
  const seen = driver.events.length;
  await s.click(after.x + stop.x + stop.width / 2, after.y + stop.y + stop.height / 2);
  assert.deepEqual((await driver.event("toolbar_action", { after: seen })).data, { action: "stop" });
  assert.equal((await driver.call("stop_capture")).ok, true);
  await waitFor("no toolbar", async () => !(await s.windowShown(title)));
});

test("hide_toolbar closes it while the recording goes on", async (t) => {
  if (!recording) return t.skip("this build records nothing");
  assert.equal((await driver.call("start_capture", startParams("hidden", { show: true }))).ok, true);
  await waitFor("the toolbar", () => s.windowShown(title));
  assert.deepEqual(await driver.call("hide_toolbar"), { ok: true, result: null });
  await waitFor("the toolbar to go", async () => !(await s.windowShown(title)));
  assert.equal((await driver.call("capture_status")).result.state, "recording");
  assert.equal((await driver.call("stop_capture")).ok, true);
});
