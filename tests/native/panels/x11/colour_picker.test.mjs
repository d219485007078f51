// The colour picker and the frozen screens on a private X server: what is under the pointer when
// the picker opens is picked, copied and compared with the colour picked before.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";

import { openSession, waitFor, settle } from "./session.mjs";

let s;
let driver;

before(async () => {
  s = await openSession({ width: 1440, height: 900 });
  driver = s.startDriver();
});
after(async () => s.close());

// Picks at a point of a desktop painted this colour; the desktop turns grey while the picker is
// open, which the frozen picture must not show.
async function pickOn(colour, x, y) {
  await s.x("xsetroot", "-solid", colour);
  await s.x("xdotool", "mousemove", String(x), String(y));
  const pending = driver.replies.length;
  await driver.call("pick_colour", undefined, { background: true });
  await waitFor("the picker", () => s.windowShown("Colour picker"));
  await s.x("xsetroot", "-solid", "#808080");
  await settle(200);
  await s.x("xdotool", "mousemove", String(x + 1), String(y), "click", "1");
  const { reply } = await driver.reply(pending);
  await waitFor("the picker gone", async () => !(await s.windowShown("Colour picker")));
  return reply;
}

test("a pick copies the frozen pixel's colour and compares it with the one before", async () => {
  const first = await pickOn("#158A00", 400, 300);
  assert.deepEqual(first, { ok: true, result: { colour: { x: 401, y: 300, red: 0x15, green: 0x8a, blue: 0, hex: "#158A00" } } });
  assert.equal((await s.x("xclip", "-o", "-selection", "clipboard")).trim(), "#158A00");

  const second = await pickOn("#FFFFFF", 700, 500);
  assert.equal(second.ok, true, JSON.stringify(second));
  assert.equal(second.result.colour.hex, "#FFFFFF");
  assert.equal(second.result.contrast, "4.49:1 AA large against #158A00");
  assert.equal((await s.x("xclip", "-o", "-selection", "clipboard")).trim(), "#FFFFFF");
});

test("Escape cancels the picker", async () => {
  const pending = driver.replies.length;
  await driver.call("pick_colour", undefined, { background: true });
  await waitFor("the picker", () => s.windowShown("Colour picker"));
  await settle(200);
  await s.x("xdotool", "key", "Escape");
  const { reply } = await driver.reply(pending);
  assert.equal(reply.ok, false);
  assert.equal(reply.error.code, "Cancelled");
});
