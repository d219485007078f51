import assert from "node:assert/strict";
import { execFile, spawn } from "node:child_process";
import { existsSync, readdirSync } from "node:fs";
import { join } from "node:path";
import { test } from "node:test";
import { promisify } from "node:util";

import { probe } from "../lib/library.mjs";
import { waitFor, withProgram } from "../lib/program.mjs";
import { Keys } from "../lib/webdriver.mjs";

const run = promisify(execFile);
const ELEMENT = "element-6066-11e4-a52e-4f735466cecf";

// A tone played into the test's null sink, whose monitor is the system sound the program records.
async function playTone(program, seconds) {
  const wav = join(program.dir, "tone.wav");
  await run("ffmpeg", ["-v", "error", "-y", "-f", "lavfi", "-i", `sine=frequency=660:sample_rate=48000:duration=${seconds}`, wav]);
  const player = spawn("paplay", [`--device=${process.env.KOVANE_TEST_SINK}`, wav], { stdio: "ignore" });
  return () => player.kill();
}

const enabledButton = (program, text, timeoutMs = 30000) =>
  waitFor(
    `"${text}" to be enabled`,
    async () => {
      const found = await program.session.findByText("button", text);
      if (!found) return null;
      return (await program.session.execute("return !arguments[0].disabled", { [ELEMENT]: found })) ? found : null;
    },
    { timeoutMs },
  );

// Opens a card's actions menu from the keyboard: the overlay shows on focus, and the menu opens on
// Enter, as a user without a pointer would do it.
async function openCardMenu(program, title) {
  const trigger = await waitFor("the card's menu button", () =>
    program.session.execute(`return document.querySelector('button[aria-label="More actions for ' + arguments[0] + '"]')`, title),
  );
  await program.session.execute("arguments[0].focus()", trigger);
  await program.session.chord(Keys.Enter);
  await waitFor("the menu", async () => (await program.session.findAll("[role='menu']")).length > 0);
}

async function chooseMenuItem(program, text) {
  const item = await waitFor(`the "${text}" item`, () => program.session.findByText("[role='menuitem']", text));
  await program.session.click(item);
}

test(
  "a recording made from the page plays on its detail page, is found by its title, renamed and moved to the Trash from its card",
  { timeout: 300000, skip: !process.env.KOVANE_TEST_SINK && "needs the test script's null sink" },
  async (t) => {
    await withProgram("record-screen", async (program) => {
      await program.completeOnboarding();
      const missing = await program.unbuilt(["start_recording", "stop_recording", "rename_recording", "delete_recording"]);
      if (missing.length > 0) return t.skip(`this build has no ${missing.join(", ")}`);
      // A mode the recorder does not have becomes the screen mode, without a history entry.
      await program.session.execute("window.location.hash = '#/record/telepathy'");
      await waitFor("the screen mode", async () => (await program.route()) === "#/record/screen");
      await program.waitForText("Record Screen");
      const start = await enabledButton(program, "Start Recording");
      await program.waitForText("free on the recordings volume");
      await program.screenshot("recorder");

      const stopTone = await playTone(program, 30);
      try {
        await program.session.click(start);
        // The countdown of the default settings, then the live view.
        await program.waitForText("Recording starts in 3 seconds");
        await program.waitForText("A recording is in progress.", 20000);
        await program.screenshot("live-view");
        const stop = await enabledButton(program, "Stop");
        await waitFor(
          "three seconds of recording",
          async () => {
            const timer = await program.session.execute(`return document.querySelector('[role="timer"]')?.textContent ?? ""`);
            return timer >= "00:00:03";
          },
          { timeoutMs: 30000 },
        );
        await program.session.click(stop);
      } finally {
        stopTone();
      }

      await waitFor("the finished recording", async () => /^#\/recordings\/[^?]+\?completed=1$/.test(await program.route()), {
        timeoutMs: 60000,
      });
      await program.waitForText("Recording Completed");
      const id = decodeURIComponent((await program.route()).slice("#/recordings/".length).split("?")[0]);
      const recording = (await program.invoke("get_recording", { id })).value;
      assert.equal(recording.file_exists, true);

      // The facts on the page are the file's own.
      const facts = await probe(recording.file_path);
      assert.equal(facts.videoCodec, "h264");
      assert.equal(facts.audioCodec, "aac");
      assert.equal(recording.width, facts.width);
      assert.equal(recording.height, facts.height);
      assert.ok(Math.abs(recording.duration_seconds - facts.duration) < 0.5, `${recording.duration_seconds} vs ${facts.duration}`);
      // Stop came a few seconds in; a busy machine answers the test's clicks late, hence the wide bound.
      assert.ok(facts.duration >= 2.5 && facts.duration < 20, `duration ${facts.duration}`);
      const text = await program.bodyText();
      assert.ok(text.includes(`${facts.width} × ${facts.height}`), text);
      assert.ok(text.includes("H.264"), text);
      const shownSeconds = Math.floor(facts.duration);
      assert.ok(text.includes(`00:${String(shownSeconds).padStart(2, "0")}`) || text.includes(`00:${String(shownSeconds + 1).padStart(2, "0")}`), text);

      const started = await program.session.executeAsync(
        `const done = arguments[0];
         const video = document.querySelector("video");
         video.muted = true;
         video.play().then(() => done({ duration: video.duration }), (err) => done({ refused: String(err) }));`,
      );
      assert.ok(Math.abs(started.duration - facts.duration) < 0.5, JSON.stringify(started));
      // A full-screen picture decodes slowly on a busy machine: wait for the playhead to move on.
      await waitFor(
        "the player to advance",
        () =>
          program.session.execute(
            `const video = document.querySelector("video");
             return !video.error && video.currentTime > 0.3;`,
          ),
        { timeoutMs: 30000 },
      );
      await program.screenshot("detail");

      // The library finds it by a piece of its title.
      await program.goTo("#/recordings");
      const search = await waitFor("the search field", async () => (await program.session.findAll("input[aria-label='Search recordings']"))[0]);
      const piece = recording.title.slice(0, Math.min(12, recording.title.length));
      await program.session.command("POST", `/element/${search}/value`, { text: piece });
      await program.waitForText("1 result");

      // Rename from the card's menu.
      await openCardMenu(program, recording.title);
      await chooseMenuItem(program, "Rename…");
      const field = await waitFor("the title field", async () => (await program.session.findAll("[role='dialog'] input[aria-label='Recording title']"))[0]);
      await program.session.command("POST", `/element/${field}/clear`, {});
      await program.session.command("POST", `/element/${field}/value`, { text: "Quarterly demo" });
      await program.session.chord(Keys.Enter);
      await waitFor("the new title", async () => (await program.invoke("get_recording", { id })).value.title === "Quarterly demo");
      await program.session.command("POST", `/element/${search}/clear`, {});
      await program.session.command("POST", `/element/${search}/value`, { text: "quarterly" });
      await program.waitForText("1 result");

      // Move to the Trash from the card's menu: the file goes to the desktop Trash.
      await openCardMenu(program, "Quarterly demo");
      await chooseMenuItem(program, "Move to Trash…");
      await program.waitForText("Move “Quarterly demo” to Trash?");
      await program.session.click(await enabledButton(program, "Move to Trash"));
      await program.waitForText("0 results");
      assert.equal(existsSync(recording.file_path), false);
      const trash = join(program.env.XDG_DATA_HOME, "Trash", "files");
      assert.ok(existsSync(trash) && readdirSync(trash).length > 0, "the file is in the Trash");
      const gone = await program.invoke("get_recording", { id });
      assert.equal(gone.ok, false);
    });
  },
);
