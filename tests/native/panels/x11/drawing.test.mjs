// The drawing layer over a real recording on a private X server: strokes drawn with the pointer are
// in the recorded pictures, the layer's own windows are not.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { openSession, waitFor, sleep, filePixel, near, settle } from "./session.mjs";

let s;
let driver;
let displayId;

before(async () => {
  s = await openSession({ width: 1440, height: 900 });
  await s.x("xsetroot", "-solid", "#204060");
  driver = s.startDriver();
  displayId = (await driver.call("enumerate_displays")).result[0].id;
});
after(async () => s.close());

test("a stroke drawn during a recording is in its pictures, the layer's windows are not", async (t) => {
  const params = s.captureParams("drawn", { displayId });
  const movie = params.output_path;
  const started = await driver.call("start_capture", params);
  if (!started.ok && started.error.code === "NotSupported") return t.skip("this build records nothing");
  assert.equal(started.ok, true, JSON.stringify(started));
  const drawing = await driver.call("set_drawing", { active: true });
  if (!drawing.ok && drawing.error.code === "NotSupported") {
    await driver.call("stop_capture");
    return t.skip("this build cannot draw on a recording");
  }
  assert.deepEqual(drawing, { ok: true, result: { active: true } });
  await waitFor("the drawing layer", () => s.windowShown("Drawing layer"));
  await settle(300);
  await s.drag({ x: 300, y: 300 }, { x: 900, y: 300 });
  await sleep(1000);
  assert.equal((await driver.call("stop_capture")).ok, true);

  // The first colour of the palette along the stroke; the desktop, not black, everywhere else
  // under the layer, which spans the whole display.
  const stroke = filePixel(movie, 600, 300);
  assert.ok(near(stroke, [255, 59, 48]), `the stroke is ${stroke}`);
  for (const [x, y] of [[600, 600], [20, 20], [1420, 880]]) {
    const desktop = filePixel(movie, x, y);
    assert.ok(near(desktop, [0x20, 0x40, 0x60]), `the desktop at ${x},${y} is ${desktop}`);
  }
});
