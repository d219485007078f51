// The drawing layer over a real recording on a private X server: strokes drawn with the pointer are
// in the recorded pictures, the layer's own windows are not.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { join } from "node:path";

import { openSession, waitFor, sleep } from "./session.mjs";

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

// The colour of one pixel of the movie's last picture (recorded at the screen's size).
function recorded(movie, x, y) {
  const rgb = execFileSync("ffmpeg", [
    "-hide_banner", "-loglevel", "error", "-sseof", "-0.3", "-i", movie,
    "-frames:v", "1", "-vf", `format=rgb24,crop=1:1:${x}:${y}`, "-f", "rawvideo", "-",
  ]);
  return [...rgb];
}
const near = (got, want) => got.every((v, i) => Math.abs(v - want[i]) < 40);

test("a stroke drawn during a recording is in its pictures, the layer's windows are not", async (t) => {
  const movie = join(s.home, "drawn.mp4");
  // The desktop cover is the one panel a recording keeps: it stands in for the desktop under ours.
  assert.equal((await driver.call("set_desktop_icons_hidden", { hidden: true })).ok, true);
  const cover = await waitFor("the cover", async () => {
    const colour = await s.pixel(100, 600);
    return colour !== "#204060" && colour;
  });
  const started = await driver.call("start_capture", {
    session_id: "drawn",
    output_path: movie,
    container: "mp4",
    source: { type: "display", display_id: displayId },
    video: { width: 1440, height: 900, fps: 30, codec: "h264", bitrate: 8000000 },
    audio: { system_audio: false, microphone: false },
  });
  if (!started.ok && started.error.code === "NotSupported") return t.skip("this build records nothing");
  assert.equal(started.ok, true, JSON.stringify(started));
  const drawing = await driver.call("set_drawing", { active: true });
  if (!drawing.ok && drawing.error.code === "NotSupported") {
    await driver.call("stop_capture");
    return t.skip("this build cannot draw on a recording");
  }
  assert.deepEqual(drawing, { ok: true, result: { active: true } });
  await waitFor("the drawing layer", () => s.windowShown("Drawing layer"));
  await sleep(300);
  await s.drag({ x: 300, y: 300 }, { x: 900, y: 300 });
  await sleep(1000);
  assert.equal((await driver.call("stop_capture")).ok, true);

  // The first colour of the palette along the stroke; the cover away from it.
  const stroke = recorded(movie, 600, 300);
  assert.ok(near(stroke, [255, 59, 48]), `the stroke is ${stroke}`);
  const desktop = recorded(movie, 600, 600);
  const want = [1, 3, 5].map((i) => parseInt(cover.slice(i, i + 2), 16));
  assert.ok(near(desktop, want), `the desktop is ${desktop}, not the cover's ${cover}`);
  assert.equal((await driver.call("set_desktop_icons_hidden", { hidden: false })).ok, true);
});
