// However the program is ended short of a crash, its library file alone is the whole library: a
// backup or a move of "library.sqlite3" without the journal beside it loses nothing.

import assert from "node:assert/strict";
import { execFile } from "node:child_process";
import { copyFileSync, existsSync } from "node:fs";
import { join } from "node:path";
import { test } from "node:test";
import { promisify } from "node:util";

import { libraryDatabase } from "../lib/library.mjs";
import { gone, scaled, waitFor, withProgram } from "../lib/program.mjs";
import { playTone, startRecording } from "../lib/recording.mjs";

const run = promisify(execFile);

// Answers `query` on a copy of the library file taken on its own, once the program has ended.
async function fromTheFileAlone(program, query) {
  const file = libraryDatabase(program);
  for (const side of ["-wal", "-shm"]) assert.equal(existsSync(file + side), false, `library.sqlite3${side} was left`);
  const copy = join(program.dir, "library-alone.sqlite3");
  copyFileSync(file, copy);
  const { stdout } = await run("sqlite3", [copy, query]);
  return stdout.trim();
}

const quits = [
  { name: "sigterm", quit: (program) => process.kill(program.pid, "SIGTERM") },
  { name: "sigint", quit: (program) => process.kill(program.pid, "SIGINT") },
  { name: "ctrl-q", quit: async (program) => program.pressKeys((await program.mainWindow()).id, "ctrl+q") },
  // Without a tray, closing the window quits.
  { name: "window-close", quit: async (program) => program.closeWindow((await program.mainWindow()).id) },
];

for (const { name, quit } of quits) {
  test(`after a quit by ${name} the library file alone holds what was stored`, { timeout: scaled(120000) }, async () => {
    await withProgram(`library-exit-${name}`, async (program) => {
      const done = await program.invoke("complete_onboarding");
      assert.equal(done.ok, true, JSON.stringify(done.rejection));
      await quit(program);
      await waitFor("the program to quit", async () => gone(program.pid));
      assert.equal(await fromTheFileAlone(program, "SELECT value_json FROM app_settings WHERE key = 'onboarding_completed'"), "true");
    });
  });
}

// A session's end while recording finishes the recording into the library first, as the menu's
// quit does, and the finished row is in the file alone.
test(
  "a termination signal during a recording ends the program with the recording stored",
  { timeout: scaled(180000), skip: !process.env.KOVANE_TEST_SINK && "needs the test script's null sink" },
  async () => {
    await withProgram("library-exit-recording", async (program) => {
      const stopTone = await playTone(program, 60);
      try {
        await startRecording(program, { title: "Cut short by a signal" });
        await waitFor("a second recorded", async () => (await program.invoke("get_recorder_state")).value.elapsed_seconds >= 1, {
          timeoutMs: 20000,
          intervalMs: 250,
        });
        process.kill(program.pid, "SIGTERM");
        await waitFor("the program to quit", async () => gone(program.pid), { timeoutMs: 60000 });
      } finally {
        stopTone();
      }
      const row = await fromTheFileAlone(program, "SELECT status || '|' || file_path FROM recordings");
      const [status, file] = row.split("|");
      assert.equal(status, "completed", row);
      assert.equal(existsSync(file), true, `${file} is missing`);
    });
  },
);
