import assert from "node:assert/strict";
import { execFile, spawn } from "node:child_process";
import { existsSync, readdirSync, renameSync, rmSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { test } from "node:test";
import { promisify } from "node:util";

import { probe } from "../lib/library.mjs";
import { scaled, waitFor, withProgram } from "../lib/program.mjs";
import { playTone } from "../lib/recording.mjs";
import { ELEMENT, Keys } from "../lib/webdriver.mjs";

const run = promisify(execFile);

test(
  "a recording made from the page plays on its detail page, is found by its title, renamed and moved to the Trash from its card",
  { timeout: scaled(300000), skip: !process.env.KOVANE_TEST_SINK && "needs the test script's null sink" },
  async () => {
    await withProgram("record-screen", async (program) => {
      await program.completeOnboarding();
      // A mode the recorder does not have becomes the screen mode, without a history entry.
      await program.session.execute("window.location.hash = '#/record/telepathy'");
      await waitFor("the screen mode", async () => (await program.route()) === "#/record/screen");
      await program.waitForText("Record Screen");
      const start = await program.enabledButton("Start Recording");
      // The estimate, whatever the machine's disk leaves free.
      await waitFor("the storage estimate", async () =>
        /free on the recordings volume|Disk space is running low|free up space to record/.test(await program.bodyText()),
      );
      await program.screenshot("recorder");

      const stopTone = await playTone(program, 30);
      try {
        await program.session.click(start);
        // The countdown of the default settings, then the live view.
        await program.waitForText("Recording starts in 3 seconds");
        await program.waitForText("A recording is in progress.", 20000);
        await program.screenshot("live-view");
        const stop = await program.enabledButton("Stop");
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

      const recording = await program.finishedRecording();
      await program.waitForText("Recording Completed");
      const id = recording.id;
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

      // Rename from the card's menu, noting every element that takes the focus on the way.
      await program.openCardMenu(recording.title);
      await program.session.execute(
        `window.focusTrail = [];
         document.addEventListener("focusin", (event) => window.focusTrail.push(event.target.getAttribute("aria-label") ?? event.target.tagName), true);`,
      );
      await program.chooseMenuItem("Rename…");
      const field = await waitFor("the title field", async () => (await program.session.findAll("[role='dialog'] input[aria-label='Recording title']"))[0]);
      // Typed as soon as the field has the focus, while the menu may still be closing: the focus
      // must not leave the field again, or the letters typed by then are selected and replaced.
      await waitFor("the focused title field", () =>
        program.session.execute(
          `return document.activeElement === arguments[0]`,
          { [ELEMENT]: field },
        ),
      );
      await program.session.chord(Keys.Control, "a");
      await program.session.type("Quarterly demo");
      await program.session.chord(Keys.Enter);
      await waitFor("the new title", async () => (await program.invoke("get_recording", { id })).value.title === "Quarterly demo");
      const trail = await program.session.execute("return window.focusTrail");
      const inField = trail.indexOf("Recording title");
      assert.ok(inField >= 0, `the title field never had the focus: ${trail}`);
      assert.deepEqual(
        trail.slice(inField).filter((label) => label !== "Recording title"),
        [],
        `the focus left the title field while the dialog was open: ${trail}`,
      );
      await program.session.command("POST", `/element/${search}/clear`, {});
      await program.session.command("POST", `/element/${search}/value`, { text: "quarterly" });
      await program.waitForText("1 result");

      // Move to the Trash from the card's menu: the file goes to the desktop Trash.
      await program.openCardMenu("Quarterly demo");
      await program.chooseMenuItem("Move to Trash…");
      await program.waitForText("Move “Quarterly demo” to Trash?");
      await program.session.click(await program.enabledButton("Move to Trash"));
      await program.waitForText("0 results");
      assert.equal(existsSync(recording.file_path), false);
      const trash = join(program.env.XDG_DATA_HOME, "Trash", "files");
      assert.ok(existsSync(trash) && readdirSync(trash).length > 0, "the file is in the Trash");
      const gone = await program.invoke("get_recording", { id });
      assert.equal(gone.ok, false);
    });
  },
);

const timerText = (program) => program.session.execute(`return document.querySelector('[role="timer"]')?.textContent ?? ""`);
const statusText = (program) =>
  program.session.execute(`return document.querySelector('section[aria-label="Recording"] [role="status"]')?.textContent ?? ""`);
const meterValue = (program, label) =>
  program.session.execute(`return Number(document.querySelector('[role="meter"][aria-label="' + arguments[0] + '"]')?.getAttribute("aria-valuenow") ?? -1)`, label);

test(
  "the microphone meter, the live metrics and pause and resume follow the real recorder",
  { timeout: scaled(240000), skip: !process.env.KOVANE_TEST_SINK && "needs the test script's null sink" },
  async () => {
    await withProgram("record-pause", async (program) => {
      await program.completeOnboarding();
      await program.updateSettings((s) => ({ ...s, general: { ...s.general, countdown_seconds: 0 }, advanced: { ...s.advanced, show_metrics: true } }));
      await program.goTo("#/record/screen");
      const stopTone = await playTone(program, 60);
      try {
        // The options panel's meter hears the tone through the test microphone.
        await program.session.click(await waitFor("the Audio tab", () => program.session.findByText("[role='tab']", "Audio")));
        await waitFor("the microphone meter to move", async () => (await meterValue(program, "Microphone level")) > 0, { timeoutMs: 20000 });

        await program.session.click(await program.enabledButton("Start Recording"));
        await program.waitForText("A recording is in progress.", 20000);
        // The metrics panel fills from the recorder's samples: a frame rate, and both sounds heard.
        const metrics = await waitFor(
          "the first metrics sample",
          async () => {
            const tiles = await program.session.execute(
              `const panel = document.querySelector('section[aria-label="Live Metrics"]');
               if (!panel || panel.textContent.includes("Waiting for the first metrics sample")) return null;
               return [...panel.querySelectorAll("p + p")].map((p) => [p.previousElementSibling.textContent, p.textContent]);`,
            );
            return tiles && tiles.length === 6 ? Object.fromEntries(tiles) : null;
          },
          { timeoutMs: 20000 },
        );
        assert.match(metrics["Frame Rate"], /^\d+\.\d fps$/);
        assert.equal(metrics.Output, "1920 × 1080");
        await waitFor(
          "both level bars to move",
          async () => (await meterValue(program, "Microphone level")) > 0 && (await meterValue(program, "System Audio level")) > 0,
          { timeoutMs: 20000 },
        );
        await program.screenshot("metrics");

        await waitFor("two seconds of recording", async () => (await timerText(program)) >= "00:00:02", { timeoutMs: 30000 });
        await program.session.click(await program.enabledButton("Pause"));
        await waitFor("the paused state", async () => (await statusText(program)) === "Paused");
        const pausedAt = Date.now();
        // A sample the capture took just before it paused may still move the timer once.
        await new Promise((r) => setTimeout(r, 1000));
        const frozen = await timerText(program);
        await new Promise((r) => setTimeout(r, 2000));
        assert.equal(await timerText(program), frozen, "the timer stands still while paused");
        await program.session.click(await program.enabledButton("Resume"));
        const pausedFor = (Date.now() - pausedAt) / 1000;
        await waitFor("the recording state", async () => (await statusText(program)) === "Recording");
        await waitFor("the timer to move on", async () => (await timerText(program)) > frozen, { timeoutMs: 15000 });
        const shown = await timerText(program);
        await program.session.click(await program.enabledButton("Stop"));
        const recording = await program.finishedRecording();

        // The paused stretch is not in the file: it is about as long as the timer said, not as the
        // wall clock.
        const facts = await probe(recording.file_path);
        const [h, m, s] = shown.split(":").map(Number);
        const timerSeconds = h * 3600 + m * 60 + s;
        assert.ok(facts.duration >= timerSeconds - 1, `${facts.duration} s against the timer's ${shown}`);
        assert.ok(pausedFor >= 2.5);
        assert.ok(facts.duration < timerSeconds + pausedFor - 1, `${facts.duration} s with ${pausedFor} s paused after ${shown}`);
      } finally {
        stopTone();
      }
    });
  },
);

// Another application's window on the test display, named with outside text.
function openWindow(program, title) {
  const child = spawn("xmessage", ["-geometry", "480x270+1300+120", "-title", title, "A window to record"], {
    env: program.env,
    stdio: "ignore",
  });
  return () => child.kill();
}

test(
  "a window recording, a recording that cannot be finished, and the sources this machine has no hardware for",
  { timeout: scaled(240000), skip: !process.env.KOVANE_TEST_SINK && "needs the test script's null sink" },
  async () => {
    await withProgram("record-window", async (program) => {
      await program.completeOnboarding();
      const settings = await program.updateSettings((s) => ({ ...s, general: { ...s.general, countdown_seconds: 0 } }));
      const title = "Notes <b>draft</b>";
      const closeWindow = openWindow(program, title);
      try {
        // The window appears in the picker under its application, its title shown as text.
        await program.goTo("#/record/window");
        const label = `Xmessage: ${title}`;
        const choice = await waitFor(
          "the window in the picker",
          async () => {
            const found = await program.session.execute(
              `return [...document.querySelectorAll('[role="radio"]')].find((r) => r.getAttribute("aria-label") === arguments[0]) ?? null`,
              label,
            );
            if (!found) await program.session.click(await program.session.find("button[aria-label='Refresh windows']")).catch(() => {});
            return found?.[ELEMENT] ?? null;
          },
          { timeoutMs: 30000, intervalMs: 1000 },
        );
        // The start bar stays over the bottom of the screen; the card is brought above it first, and
        // clicked again should the click have landed while the page still scrolled.
        await waitFor("the window to be chosen", async () => {
          await program.session.execute(`arguments[0].scrollIntoView({ block: "center" })`, { [ELEMENT]: choice });
          await program.session.click(choice);
          return program.session.execute(`return arguments[0].getAttribute("aria-checked") === "true"`, { [ELEMENT]: choice });
        }, { intervalMs: 500 });
        await program.waitForRenderedText(`Xmessage — ${title}`);
        const { frame, scale_factor: scale } = (await program.invoke("list_windows")).value.find((w) => w.title === title);
        const size = [Math.round(frame.width * scale), Math.round(frame.height * scale)];
        await program.session.click(await program.enabledButton("Start Recording"));
        await program.waitForText("A recording is in progress.", 20000);
        await waitFor("two seconds of recording", async () => (await timerText(program)) >= "00:00:02", { timeoutMs: 30000 });
        await program.session.click(await program.enabledButton("Stop"));
        const recording = await program.finishedRecording();
        const facts = await probe(recording.file_path);
        assert.deepEqual([facts.width, facts.height], size);
        assert.deepEqual([recording.width, recording.height], size);
      } finally {
        closeWindow();
      }

      // The finished file cannot be put into the recordings folder, which has become a file: the
      // failure panel shows the host's reason, and Dismiss leaves the recorder ready.
      await program.goTo("#/record/screen");
      await program.session.click(await program.enabledButton("Start Recording"));
      await program.waitForText("A recording is in progress.", 20000);
      // The page says so while the recorder is still preparing, before it has checked the folder;
      // the folder is taken away only once the recording runs.
      await waitFor("the recording to run", async () => (await program.invoke("get_recorder_state")).value.state === "recording", { timeoutMs: 30000 });
      const folder = settings.storage.recordings_dir;
      renameSync(folder, `${folder}.moved`);
      writeFileSync(folder, "not a folder");
      try {
        await program.session.click(await program.enabledButton("Stop"));
        await waitFor("the failed state", async () => (await program.invoke("get_recorder_state")).value.state === "failed", { timeoutMs: 60000 });
        const failure = (await program.invoke("get_recorder_state")).value.error;
        await program.waitForText(failure.message);
        assert.equal(await program.route(), "#/record/screen");
        await program.screenshot("failed");
        await program.session.click(await waitFor("Dismiss", () => program.session.findByText("main button", "Dismiss")));
        await waitFor("the idle recorder", async () => (await program.invoke("get_recorder_state")).value.state === "idle");
        await waitFor("the panel to go", async () => (await program.session.findByText("main button", "Dismiss")) === null);
      } finally {
        rmSync(folder, { force: true });
        renameSync(`${folder}.moved`, folder);
      }

      // The Effects tab left open in the screen mode: the camera mode has none and opens General.
      await program.session.click(await waitFor("the Effects tab", () => program.session.findByText("[role='tab']", "Effects")));
      await program.waitForText("Show cursor");
      // No camera and no capture device here: Start stays disabled and the page says why.
      await program.goTo("#/record/camera");
      await program.waitForText("Resolution");
      const cameras = await program.invoke("list_cameras");
      await program.waitForText(cameras.ok ? "No cameras found. Connect a camera." : cameras.rejection.message);
      const startDisabled = async () =>
        program.session.execute(
          `return [...document.querySelectorAll("button")].find((b) => b.textContent.trim() === "Start Recording")?.disabled === true`,
        );
      assert.equal(await startDisabled(), true);
      await program.goTo("#/record/device");
      const devices = (await program.invoke("list_screen_devices")).value;
      assert.deepEqual(devices.devices, []);
      await program.waitForText("Connect a capture device");
      await program.waitForText(devices.guidance);
      assert.equal(await startDisabled(), true);
    });
  },
);

// A drag on the screen with the pointer, as the user chooses an area in the selection overlay.
async function dragOnScreen(program, from, to) {
  const x = (...args) => run("xdotool", args, { env: program.env });
  await x("mousemove", String(from.x), String(from.y), "mousedown", "1");
  for (let step = 1; step <= 10; step += 1) {
    const at = (a, b) => String(Math.round(a + ((b - a) * step) / 10));
    await x("mousemove", at(from.x, to.x), at(from.y, to.y));
  }
  await x("mouseup", "1");
}

test(
  "an area selected on the screen is recorded, stopped and stored in the library at its own size",
  { timeout: scaled(240000), skip: !process.env.KOVANE_TEST_SINK && "needs the test script's null sink" },
  async () => {
    await withProgram("record-area", async (program) => {
      await program.completeOnboarding();
      await program.updateSettings((s) => ({ ...s, general: { ...s.general, countdown_seconds: 0 } }));
      await program.goTo("#/record/area");
      await program.session.click(await program.enabledButton("Select Area…"));
      await waitFor(
        "the area selection",
        async () => (await run("xdotool", ["search", "--name", "^Area selection$"], { env: program.env }).catch(() => ({ stdout: "" }))).stdout.trim() !== "",
        { timeoutMs: 20000 },
      );
      // An odd size at an odd place, as a hand draws it; narrower than a thumbnail, whose picture
      // is then made at the movie's own width (the stop that stores it once overran the heap).
      await dragOnScreen(program, { x: 301, y: 211 }, { x: 902, y: 558 });
      await run("xdotool", ["key", "Return"], { env: program.env });
      await program.waitForText("601 × 347 at 301, 211");
      const stopTone = await playTone(program, 30);
      try {
        await program.session.click(await program.enabledButton("Start Recording"));
        await program.waitForText("A recording is in progress.", 20000);
        await waitFor("two seconds of recording", async () => (await timerText(program)) >= "00:00:02", { timeoutMs: 30000 });
        await program.session.click(await program.enabledButton("Stop"));
      } finally {
        stopTone();
      }
      const recording = await program.finishedRecording();
      assert.equal(recording.file_exists, true);
      const facts = await probe(recording.file_path);
      // The movie's size is even for its encoder: the area's size rounded down.
      assert.deepEqual([facts.width, facts.height], [600, 346]);
      assert.deepEqual([recording.width, recording.height], [600, 346]);
      assert.ok(recording.thumbnail_path, "the recording has its thumbnail");
      assert.equal(facts.videoCodec, "h264");
      assert.ok(facts.duration >= 1.5 && facts.duration < 20, `duration ${facts.duration}`);
    });
  },
);
