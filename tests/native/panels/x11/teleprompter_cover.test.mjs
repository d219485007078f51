// The teleprompter and the desktop cover on a private X server.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { readFileSync, writeFileSync, mkdirSync, existsSync } from "node:fs";
import { join } from "node:path";

import { openSession, waitFor, sleep, sideBySide } from "./session.mjs";

let s;
let driver;
const script = {
  text: "Good morning. This is the script that scrolls while the recording runs, read at an easy pace.",
  font_size: 28,
  mirror: false,
  mode: "auto",
  words_per_minute: 140,
};
const defaultsFile = () => join(s.env.XDG_CONFIG_HOME, "com.kovane.capture", "com.kovane.capture.json");

before(async () => {
  s = await openSession({ monitors: sideBySide });
  driver = s.startDriver();
});
after(async () => s.close());

test("the teleprompter keeps its frame over hiding and showing", async () => {
  mkdirSync(join(s.env.XDG_CONFIG_HOME, "com.kovane.capture"), { recursive: true });
  writeFileSync(defaultsFile(), JSON.stringify({ "teleprompter.frame": "{{100, 200}, {400, 300}}" }));
  assert.deepEqual(await driver.call("show_teleprompter", script), { ok: true, result: null });
  await waitFor("the teleprompter", () => s.windowShown("Teleprompter"));
  assert.deepEqual(await s.window("Teleprompter"), { x: 100, y: 200, width: 400, height: 300 });
  await driver.call("set_teleprompter_paused", { paused: true });
  assert.deepEqual(await driver.call("hide_teleprompter"), { ok: true, result: null });
  await waitFor("the teleprompter hidden", async () => !(await s.windowShown("Teleprompter")));
  assert.equal(JSON.parse(readFileSync(defaultsFile(), "utf8"))["teleprompter.frame"], "{{100, 200}, {400, 300}}");

  // A frame too small to keep gives the default one, centred 8 points below the top.
  writeFileSync(defaultsFile(), JSON.stringify({ "teleprompter.frame": "{{100, 200}, {200, 300}}" }));
  await s.x("xdotool", "mousemove", "100", "100");
  await driver.call("show_teleprompter", script);
  await waitFor("the teleprompter", () => s.windowShown("Teleprompter"));
  assert.deepEqual(await s.window("Teleprompter"), { x: 80, y: 8, width: 560, height: 220 });
  await driver.call("hide_teleprompter");
  await driver.call("hide_teleprompter");
});

test("the desktop cover covers every display until it is taken down", async () => {
  const reply = await driver.call("set_desktop_icons_hidden", { hidden: true });
  assert.deepEqual(reply, { ok: true, result: null });
  const last = driver.replies[driver.replies.length - 1];
  assert.ok(last.answered - last.begun >= 200, "the reply waits for the cover to reach the screen");
  const ids = (await s.x("xdotool", "search", "--onlyvisible", "--name", "^Desktop cover$")).trim().split("\n");
  assert.equal(ids.length, 2);
  const frames = [];
  for (const id of ids) {
    const out = await s.x("xwininfo", "-id", id);
    const value = (label) => Number(new RegExp(`${label}:\\s+(-?\\d+)`).exec(out)[1]);
    frames.push(`${value("Width")}x${value("Height")}+${value("Absolute upper-left X")}+${value("Absolute upper-left Y")}`);
  }
  assert.deepEqual(frames.sort(), ["720x900+0+0", "720x900+720+0"]);

  // Up already: nothing changes and nothing waits.
  await driver.call("set_desktop_icons_hidden", { hidden: true });
  const again = driver.replies[driver.replies.length - 1];
  assert.ok(again.answered - again.begun < 200);
  assert.equal((await s.x("xdotool", "search", "--onlyvisible", "--name", "^Desktop cover$")).trim().split("\n").length, 2);

  await driver.call("set_desktop_icons_hidden", { hidden: false });
  await waitFor("the cover gone", async () => !(await s.windowShown("Desktop cover")));
});

test("the cover shows the running desktop's own wallpaper, and a neutral grey where it cannot be known", async () => {
  // A GNOME background the settings hold (GLib's key file backend), whichever desktop runs.
  const settings = join(s.env.XDG_CONFIG_HOME, "glib-2.0", "settings");
  mkdirSync(settings, { recursive: true });
  writeFileSync(join(settings, "keyfile"), "[org/gnome/desktop/background]\nprimary-color='#118844'\npicture-options='none'\n");
  const cases = [
    { desktop: "ubuntu:GNOME", colour: "#118844" },
    { desktop: "openbox", colour: "#3D3D40" },
  ];
  for (const c of cases) {
    await driver.close();
    driver = s.startDriver([], { XDG_CURRENT_DESKTOP: c.desktop, GSETTINGS_BACKEND: "keyfile" });
    assert.equal((await driver.call("set_desktop_icons_hidden", { hidden: true })).ok, true);
    await waitFor("the cover", () => s.windowShown("Desktop cover"));
    assert.equal(await s.pixel(300, 400), c.colour, c.desktop);
    await driver.call("set_desktop_icons_hidden", { hidden: false });
    await waitFor("the cover gone", async () => !(await s.windowShown("Desktop cover")));
  }
});
