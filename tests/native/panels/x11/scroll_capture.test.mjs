// The scrolling capture on a private X server: a window over a page of rows, each its own colour,
// scrolled by the wheel while the capture runs; the written picture must be the page itself.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { spawn, execFileSync } from "node:child_process";
import { writeFileSync } from "node:fs";
import { join, dirname } from "node:path";

import { openSession, waitFor, driverPath, settle } from "./session.mjs";

const title = "Scroll page";
const page = { x: 200, y: 150, width: 400, height: 300, step: 40 };
let s;
let driver;
let fixture;
let windowId;

// The page's row colours, as the fixture paints them.
const rowColour = (row) => {
  const c = Math.imul(row, 2654435761 | 0) >>> 0;
  return [c & 0xff, (c >>> 8) & 0xff, (c >>> 16) & 0xff];
};

const scroll = async (steps) => {
  for (let i = 0; i < steps; i++) {
    await s.x("xdotool", "mousemove", String(page.x + 200), String(page.y + 150), "click", "5");
    // Longer than the time between two grabs, so each step is seen.
    await settle(450);
  }
};

before(async () => {
  s = await openSession({ width: 1440, height: 900 });
  fixture = spawn(join(dirname(driverPath), "scroll-page"), [title, ...[page.x, page.y, page.width, page.height, page.step].map(String)], {
    env: s.env,
    stdio: "ignore",
  });
  windowId = await waitFor("the page window", async () => {
    const out = await s.x("xdotool", "search", "--onlyvisible", "--name", `^${title}$`).catch(() => "");
    return Number(out.trim().split("\n")[0]) || false;
  });
  driver = s.startDriver();
});
after(async () => {
  fixture?.kill("SIGKILL");
  await s.close();
});

test("scrolling a window while the capture runs gives the page it scrolled over; a refused finish lets it go on", async () => {
  const started = await driver.call("start_scroll_capture", { source: { type: "window", window_id: windowId }, show_cursor: false });
  assert.deepEqual(started, { ok: true, result: null });
  await waitFor("the controls", () => s.windowShown("Scrolling capture controls"));
  await scroll(3);

  // A file already at the target refuses the finish before anything stops.
  const taken = join(s.home, "taken.png");
  writeFileSync(taken, "mine");
  const refused = await driver.call("finish_scroll_capture", { output_path: taken, format: "png" });
  assert.equal(refused.ok, false);
  assert.equal(refused.error.code, "IoError", JSON.stringify(refused));
  assert.equal(await s.windowShown("Scrolling capture controls"), true);

  await scroll(3);
  const output = join(s.home, "long.png");
  const finished = await driver.call("finish_scroll_capture", { output_path: output, format: "png" });
  assert.equal(finished.ok, true, JSON.stringify(finished));
  const rows = page.height + 6 * page.step;
  assert.equal(finished.result.width, page.width);
  assert.equal(finished.result.height, rows);
  await waitFor("the controls to go", async () => !(await s.windowShown("Scrolling capture controls")));

  const rgb = execFileSync("convert", [output, "-depth", "8", "rgb:-"], { maxBuffer: 64 << 20 });
  assert.equal(rgb.length, page.width * rows * 3);
  for (let row = 0; row < rows; row++) {
    for (const column of [0, page.width - 1]) {
      const at = (row * page.width + column) * 3;
      assert.deepEqual([rgb[at], rgb[at + 1], rgb[at + 2]], rowColour(row), `row ${row}, column ${column}`);
    }
  }
});

test("a cancelled capture leaves nothing to finish", async () => {
  assert.equal((await driver.call("start_scroll_capture", { source: { type: "window", window_id: windowId } })).ok, true);
  assert.deepEqual(await driver.call("cancel_scroll_capture"), { ok: true, result: null });
  const after = await driver.call("finish_scroll_capture", { output_path: join(s.home, "none.png"), format: "png" });
  assert.equal(after.ok, false);
  assert.equal(after.error.message, "Nothing was captured — scroll while the capture is running");
});

test("starts, cancels and finishes from several threads at once each answer, and the capture goes on", async () => {
  const source = { type: "window", window_id: windowId };
  const seen = driver.replies.length;
  const calls = 24;
  for (let i = 0; i < calls; i++) {
    const [method, params] = [
      ["start_scroll_capture", { source }],
      ["cancel_scroll_capture", undefined],
      ["finish_scroll_capture", { output_path: join(s.home, `race-${i}.png`), format: "png" }],
    ][i % 3];
    await driver.call(method, params, { background: true });
  }
  await waitFor("every answer", () => driver.replies.length >= seen + calls, { timeoutMs: 30000 });
  for (const { reply } of driver.replies.slice(seen)) {
    assert.ok(reply.ok || ["InvalidState"].includes(reply.error.code), JSON.stringify(reply));
  }
  // One more capture runs and finishes as usual.
  assert.equal((await driver.call("start_scroll_capture", { source })).ok, true);
  await scroll(1);
  const done = await driver.call("finish_scroll_capture", { output_path: join(s.home, "after-race.png"), format: "png" });
  assert.equal(done.ok, true, JSON.stringify(done));
  assert.equal(done.result.width, page.width);
});
