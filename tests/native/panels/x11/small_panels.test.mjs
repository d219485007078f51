// The countdown, pinned screenshots and the capture preview on a private X server.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { join } from "node:path";

import { openSession, waitFor, sleep, settle } from "./session.mjs";

let s;
let driver;
const picture = (name, size, colour) => {
  const path = join(s.home, name);
  execFileSync("convert", ["-size", size, `xc:${colour}`, path]);
  return path;
};

before(async () => {
  s = await openSession({ width: 1440, height: 900 });
  await s.x("xsetroot", "-solid", "#204060");
  driver = s.startDriver();
});
after(async () => s.close());

test("pins cascade from the top-left corner, show their picture inside rounded corners and close by key", async () => {
  const red = picture("red.png", "400x300", "#FF0000");
  assert.deepEqual(await driver.call("pin_image", { path: red, scale: 0.5 }), { ok: true, result: null });
  assert.deepEqual(await driver.call("pin_image", { path: red }), { ok: true, result: null });
  const first = await waitFor("the pins", async () => {
    const out = await s.x("xdotool", "search", "--onlyvisible", "--name", "^Pinned screenshot$");
    const ids = out.trim().split("\n").filter(Boolean);
    return ids.length === 2 && ids;
  });
  const geometry = [];
  for (const id of first) {
    const out = await s.x("xwininfo", "-id", id);
    const value = (label) => Number(new RegExp(`${label}:\\s+(-?\\d+)`).exec(out)[1]);
    geometry.push({ x: value("Absolute upper-left X"), y: value("Absolute upper-left Y"), width: value("Width"), height: value("Height") });
  }
  geometry.sort((a, b) => a.x - b.x);
  assert.deepEqual(geometry, [
    { x: 24, y: 24, width: 200, height: 150 },
    { x: 52, y: 52, width: 400, height: 300 },
  ]);
  // The second pin's centre is the picture, its corner the desktop.
  assert.equal(await s.pixel(52 + 200, 52 + 150), "#FF0000");
  assert.equal(await s.pixel(52 + 400 - 1, 52 + 300 - 1), "#204060");

  // A click gives the pin the keyboard; Escape closes it, Ctrl+W the other one.
  await s.x("xdotool", "mousemove", "250", "200", "click", "1");
  await settle(200);
  await s.x("xdotool", "key", "Escape");
  await waitFor("one pin left", async () => (await s.x("xdotool", "search", "--onlyvisible", "--name", "^Pinned screenshot$")).trim().split("\n").length === 1);
  await s.x("xdotool", "mousemove", "100", "60", "click", "1");
  await settle(200);
  await s.x("xdotool", "key", "ctrl+shift+w");
  await settle(300);
  assert.equal(await s.windowShown("Pinned screenshot"), true, "Ctrl+Shift+W is not Ctrl+W");
  await s.x("xdotool", "key", "ctrl+w");
  await waitFor("no pin left", async () => !(await s.windowShown("Pinned screenshot")));

  // After unpinning all, the cascade starts again at the first place.
  await driver.call("pin_image", { path: red, scale: 0.5 });
  await driver.call("unpin_all");
  await driver.call("pin_image", { path: red, scale: 0.5 });
  await waitFor("the pin", () => s.windowShown("Pinned screenshot"));
  assert.deepEqual(await s.window("Pinned screenshot"), { x: 24, y: 24, width: 200, height: 150 });
  await driver.call("unpin_all");
});

test("a pin refuses relative paths and files that are no picture", async () => {
  assert.deepEqual(await driver.call("pin_image", { path: "shot.png" }), {
    ok: false,
    error: { code: "InvalidRequest", message: "path must be an absolute POSIX path" },
  });
  assert.deepEqual(await driver.call("pin_image", { path: "/etc/hostname" }), {
    ok: false,
    error: { code: "IoError", message: "That image could not be opened" },
  });
});

test("the preview sits in the bottom-right corner and a click opens the screenshot", async () => {
  const wide = picture("wide.png", "1600x900", "#00FF00");
  const seen = driver.events.length;
  assert.deepEqual(await driver.call("show_capture_preview", { path: wide, caption: "Screenshot saved", screenshot_id: "shot-7" }), {
    ok: true,
    result: null,
  });
  // The preview stays 4.5 s: what it shows is looked at before anything slower.
  await waitFor("the preview", () => s.windowShown("Screenshot saved"));
  assert.deepEqual(await s.window("Screenshot saved"), { x: 1212, y: 737, width: 208, height: 143 });
  await s.x("xdotool", "mousemove", "1316", "800", "click", "1");
  const opened = await driver.event("capture_preview_opened", { after: seen });
  assert.deepEqual(opened.data, { screenshot_id: "shot-7" });
  await waitFor("the preview closed", async () => !(await s.windowShown("Screenshot saved")));

  await driver.call("show_capture_preview", { path: wide, caption: "Shown again" });
  await waitFor("the preview", () => s.windowShown("Shown again"));
  // Mapped is not yet painted on a busy machine.
  await waitFor("the preview painted", async () => (await s.pixel(1212 + 104, 737 + 60)) === "#00FF00");
  // A preview without an identifier closes on a click and sends nothing.
  const before = driver.events.length;
  await s.x("xdotool", "mousemove", "1316", "800", "click", "1");
  await waitFor("the preview closed", async () => !(await s.windowShown("Shown again")));
  assert.equal(driver.events.length, before);

  assert.deepEqual(await driver.call("show_capture_preview", { path: "/etc/hostname", caption: "x" }), {
    ok: false,
    error: { code: "IoError", message: "That image could not be opened" },
  });
});

test("the preview closes by itself, and a newer one is not closed by the older one's timer", async () => {
  const wide = picture("wide2.png", "1600x900", "#0000FF");
  await driver.call("show_capture_preview", { path: wide, caption: "First" });
  await sleep(4600);
  // The first is fading out; the second replaces it and must outlive the first one's fade.
  await driver.call("show_capture_preview", { path: wide, caption: "Second" });
  const secondShown = Date.now();
  await sleep(600);
  assert.equal(await s.windowShown("First"), false);
  // The second's own timer closes it 5 s after it showed: looking later than that proves nothing.
  const second = await s.windowShown("Second");
  if (Date.now() - secondShown < 4500) assert.equal(second, true);
  await waitFor("the second preview closed", async () => !(await s.windowShown("Second")), { timeoutMs: 8000 });
});

test("the countdown shows near the top of the display and answers once it has left the screen", async () => {
  const pending = driver.replies.length;
  await driver.call("screenshot_countdown", { seconds: 2 }, { background: true });
  await waitFor("the countdown", () => s.windowShown("Screenshot countdown"));
  assert.deepEqual(await s.window("Screenshot countdown"), { x: 605, y: 48, width: 230, height: 156 });
  const { begun, answered, reply } = await driver.reply(pending);
  assert.deepEqual(reply, { ok: true, result: { completed: true } });
  assert.equal(await s.windowShown("Screenshot countdown"), false);
  // Two seconds, then the pause that lets the panel leave the screen: never sooner.
  assert.ok(answered - begun >= 2150, `answered after ${answered - begun} ms`);
});

test("the countdown is refused out of range and cancelled by Escape, a click or a newer countdown", async () => {
  for (const seconds of [0, 61]) {
    assert.deepEqual(await driver.call("screenshot_countdown", { seconds }), {
      ok: false,
      error: { code: "InvalidRequest", message: "The countdown must be 1 to 60 seconds" },
    });
  }
  const cancelled = { ok: false, error: { code: "Cancelled", message: "The screenshot timer was cancelled" } };

  let pending = driver.replies.length;
  await driver.call("screenshot_countdown", { seconds: 10 }, { background: true });
  await waitFor("the countdown", () => s.windowShown("Screenshot countdown"));
  // Escape reaches it whichever window has the keyboard.
  await s.x("xdotool", "key", "Escape");
  assert.deepEqual((await driver.reply(pending)).reply, cancelled);

  pending = driver.replies.length;
  await driver.call("screenshot_countdown", { seconds: 10 }, { background: true });
  await waitFor("the countdown", () => s.windowShown("Screenshot countdown"));
  await s.x("xdotool", "mousemove", "720", "120", "click", "1");
  assert.deepEqual((await driver.reply(pending)).reply, cancelled);

  pending = driver.replies.length;
  await driver.call("screenshot_countdown", { seconds: 10 }, { background: true });
  await waitFor("the countdown", () => s.windowShown("Screenshot countdown"));
  await driver.call("screenshot_countdown", { seconds: 1 }, { background: true });
  assert.deepEqual((await driver.reply(pending)).reply, cancelled);
  assert.deepEqual((await driver.reply(pending + 1)).reply, { ok: true, result: { completed: true } });
});
