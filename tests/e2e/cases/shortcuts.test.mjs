import assert from "node:assert/strict";
import { execFile } from "node:child_process";
import { test } from "node:test";
import { promisify } from "node:util";

import { scaled, waitFor, withProgram } from "../lib/program.mjs";

const run = promisify(execFile);
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// The case's whole budget, an idle machine's scaled to this one: every wait below ends on the
// program's own signal (a log line, a listed screenshot) or on its failure line, long before this.
const CASE_MS = scaled(120000);
const UNTIL_SIGNAL = { timeoutMs: 110000 };

// The global shortcuts on the real X server: all twelve registered, a pressed combination runs its
// action once, and a combination held down (the server repeating its key) runs it once too.
test("a global shortcut takes one screenshot per press, also when it is held down", { timeout: CASE_MS }, async () => {
  await withProgram("shortcuts", async (program) => {
    const xdotool = (...args) => run("xdotool", args, { env: program.env, timeout: scaled(10000) });
    const shots = async () => (await program.invoke("list_screenshots", { search: null })).value.length;
    const lines = (text) => program.logTail(2000).split("\n").filter((l) => l.includes(text));
    const pressedLines = () => lines("shortcut pressed -> Screenshot");
    // A screenshot action that failed says so in the log; the wait ends there with its reason.
    const failure = () => lines("action Screenshot failed")[0];
    const untilScreenshots = async (what, count) => {
      await waitFor(what, async () => !!failure() || (await shots()) >= count, UNTIL_SIGNAL);
      assert.equal(failure(), undefined, `${what}: the action failed`);
    };
    const registrations = () => lines("shortcuts: ").filter((l) => l.includes(" registered, "));
    // Pressed again while the program has not seen it: under load one press right after the shortcuts
    // were registered anew was once never delivered. A press it saw is logged at once, so the wait
    // for it is short and a second one never follows a slow first.
    const pressUntilSeen = async (keys, seen) => {
      const until = Date.now() + scaled(UNTIL_SIGNAL.timeoutMs);
      for (;;) {
        await xdotool("key", keys);
        try {
          return await waitFor(`the press of ${keys}`, seen, { timeoutMs: 5000 });
        } catch (err) {
          if (Date.now() > until) throw err;
        }
      }
    };

    await program.completeOnboarding();
    assert.match(program.logTail(2000), /shortcuts: 12 registered, 0 failed/);
    await program.updateSettings((current) => ({
      ...current,
      screenshots: { ...current.screenshots, ask_area_first: false, open_editor_after_capture: false, timer_seconds: 0 },
    }));
    // A settings change registers the shortcuts again after its answer; a press before that is lost.
    await waitFor("the shortcuts registered again", () => registrations().length >= 2, UNTIL_SIGNAL);
    assert.match(registrations().at(-1), /shortcuts: 12 registered, 0 failed/);

    await pressUntilSeen("ctrl+alt+1", () => pressedLines().length >= 1);
    await untilScreenshots("the first screenshot", 1);
    assert.equal(pressedLines().length, 1);

    // Held past the server's own repeat delay and a few of its repeats.
    const { stdout } = await run("xset", ["q"], { env: program.env, timeout: scaled(10000) });
    const [, delay, rate] = stdout.match(/auto repeat delay:\s*(\d+)\s+repeat rate:\s*(\d+)/) ?? [, "660", "25"];
    await xdotool("keydown", "ctrl+alt+1");
    await sleep(Number(delay) + (5 * 1000) / Number(rate));
    await xdotool("keyup", "ctrl+alt+1");
    // Another combination after it: the program reads the server's key events in order, so once this
    // press is logged every repeat of the held one has been seen.
    await xdotool("key", "ctrl+alt+7");
    await waitFor("the press after the held one", () => lines("shortcut pressed -> ToggleMicrophone").length >= 1, UNTIL_SIGNAL);
    assert.equal(pressedLines().length, 2, "holding the combination ran the screenshot more than once");
    await untilScreenshots("the second screenshot", 2);
    assert.equal(await shots(), 2);
  });
});
