import assert from "node:assert/strict";
import { execFile } from "node:child_process";
import { test } from "node:test";
import { promisify } from "node:util";

import { waitFor, withProgram } from "../lib/program.mjs";

const run = promisify(execFile);
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// The global shortcuts on the real X server: all twelve registered, a pressed combination runs its
// action once, and a combination held down (the server repeating its key) runs it once too.
test("a global shortcut takes one screenshot per press, also when it is held down", { timeout: 120000 }, async () => {
  await withProgram("shortcuts", async (program) => {
    const xdotool = (...args) => run("xdotool", args, { env: program.env, timeout: 10000 });
    const shots = async () => (await program.invoke("list_screenshots", { search: null })).value.length;
    const pressedLines = () => program.logTail(2000).split("\n").filter((l) => l.includes("shortcut pressed -> Screenshot"));

    await program.completeOnboarding();
    assert.match(program.logTail(2000), /shortcuts: 12 registered, 0 failed/);
    await program.updateSettings((current) => ({
      ...current,
      screenshots: { ...current.screenshots, ask_area_first: false, open_editor_after_capture: false, timer_seconds: 0 },
    }));
    // A settings change registers the shortcuts again after its answer; a press before that is lost.
    const registrations = () => program.logTail(2000).split("\n").filter((l) => l.includes("shortcuts: 12 registered")).length;
    await waitFor("the shortcuts registered again", () => registrations() >= 2, { timeoutMs: 30000 });

    await xdotool("key", "ctrl+alt+1");
    await waitFor("the first screenshot", async () => (await shots()) === 1, { timeoutMs: 30000 });
    assert.equal(pressedLines().length, 1);

    // About thirty repeats of the key while it is held.
    await xdotool("keydown", "ctrl+alt+1");
    await sleep(1500);
    await xdotool("keyup", "ctrl+alt+1");
    await waitFor("the second screenshot", async () => (await shots()) >= 2, { timeoutMs: 30000 });
    await sleep(1500);
    assert.equal(await shots(), 2, "holding the combination took more than one screenshot");
    assert.equal(pressedLines().length, 2);
  });
});
