import assert from "node:assert/strict";
import { existsSync, writeFileSync } from "node:fs";
import { test } from "node:test";

import { addClipRecording, probe, sql } from "../lib/library.mjs";
import { scaled, waitFor, withProgram } from "../lib/program.mjs";
import { ELEMENT, Keys } from "../lib/webdriver.mjs";

const recordingId = "44444444-4444-4444-8444-444444444444";

// A 12-second clip with a tone, stored in the library as a finished recording.
const addClip = (program, title = "Editor Clip") => addClipRecording(program, { id: recordingId, title, seconds: 12 });

// Seeks with the playhead slider's keys, as a keyboard user would: Shift with an arrow moves 1 s.
async function seekTo(program, seconds) {
  const now = () =>
    program.session.execute("return Number(document.querySelector(\"[aria-label='Playhead']\").getAttribute('aria-valuenow'))");
  await program.session.execute("document.querySelector(\"[aria-label='Playhead']\").focus()");
  const steps = Math.round(seconds - (await now()));
  for (let i = 0; i < Math.abs(steps); i += 1) await program.session.chord("\uE008", steps > 0 ? "\uE014" : "\uE012");
  await waitFor(`playhead at ${seconds}`, async () => Math.abs((await now()) - seconds) < 0.05);
  await program.session.execute("document.activeElement?.blur()");
}

// The editor's status line clears itself after a few seconds, which a busy machine's round trips to the
// page can miss: the page keeps every text the line shows from the first call on.
async function statusShown(program, matches) {
  await program.session.execute(`
    if (window.editorStatuses) return;
    window.editorStatuses = [];
    const note = () => {
      const text = document.querySelector("[data-testid=editor-status]")?.textContent ?? "";
      if (text && !window.editorStatuses.includes(text)) window.editorStatuses.push(text);
    };
    new MutationObserver(note).observe(document.body, { subtree: true, childList: true, characterData: true });
    note();`);
  const shown = await program.session.execute("return window.editorStatuses");
  return shown.some(matches);
}

// The host's own answer for a command that is not built here: the case then skips, quoting it.
async function notBuilt(program, command, args) {
  const reply = await program.invoke(command, args);
  if (!reply.ok && reply.rejection?.code === "NotSupported") return reply.rejection.message;
  return null;
}

test("a cut deletes the segment between two splits, playback skips it, and the export has the length shown", { timeout: scaled(240000) }, async (t) => {
  await withProgram("editor-cut", async (program) => {
    await program.completeOnboarding();
    await addClip(program);
    await program.goTo(`#/editor/${recordingId}`);
    await program.waitForText("Non-destructive");
    await waitFor("the video's metadata", () => program.session.execute("return document.querySelector('video')?.readyState >= 1"));

    await statusShown(program, () => false);
    await seekTo(program, 2);
    await program.session.type("s");
    await waitFor("the first split", () => statusShown(program, (text) => text.startsWith("Split at 00:02.0")));
    await seekTo(program, 4);
    await program.session.type("s");
    await waitFor("the second split", () => statusShown(program, (text) => text.startsWith("Split at 00:04.0")));
    // Both split points are drawn on the track as they are made, before anything is deleted.
    const splits = await program.session.execute(
      "return [...document.querySelectorAll('[data-testid=timeline-split]')].map((line) => line.getBoundingClientRect().width)",
    );
    assert.equal(splits.length, 2);
    assert.ok(splits.every((width) => width >= 1), `split lines ${splits.join(", ")} px wide`);
    await seekTo(program, 3);
    await program.session.type(Keys.Backspace);
    await waitFor("the deletion", () => statusShown(program, (text) => text === "Deleted 00:02.0 – 00:04.0. Undo with Ctrl+Z."));
    const length = await program.session.execute("return document.querySelector('[data-testid=exported-length]').textContent");
    assert.equal(length, "00:10.0");

    // Played from 1 s, the playhead sampled every frame never stays inside the cut. Under a full test
    // run's load these few seconds of playback can outlast the driver's usual half minute.
    await seekTo(program, 1);
    program.session.timeoutMs = 180000;
    await program.session.command("POST", "/timeouts", { script: 170000 });
    const inside = await program.session.executeAsync(`
      const done = arguments[0];
      const video = document.querySelector("video");
      const samples = [];
      const sample = () => {
        samples.push(video.currentTime);
        if (video.currentTime < 5.5 && samples.length < 2000) requestAnimationFrame(sample);
        else { document.querySelector("[aria-label='Pause']")?.click(); done(samples); }
      };
      document.querySelector("[aria-label='Play']").click();
      requestAnimationFrame(sample);`);
    // A busy machine may paint only a few frames in these seconds: playback ran when the playhead moved on.
    assert.ok(inside.length >= 3 && inside.at(-1) > inside[0], `playback ran: ${inside.join(" ")}`);
    // How far into the cut the first frame past its start lands depends on how late a busy machine runs
    // the page; the jump itself must come at once: no frame after one inside the cut is still inside it.
    const inCut = (time) => time > 2.05 && time < 3.95;
    const stayed = inside.filter((time, i) => i > 0 && inCut(time) && inCut(inside[i - 1]));
    assert.deepEqual(stayed, [], `the playhead stayed inside the cut: ${inside.join(" ")}`);
    assert.ok(inside.some((time) => time > 4), "playback went on after the cut");
    await program.screenshot("editor-cut");

    // Undo brings the segment back; leaving asks before dropping the edit.
    await program.session.chord(Keys.Control, "z");
    await waitFor("the undo", async () =>
      (await program.session.execute("return document.querySelector('[data-testid=exported-length]').textContent")) === "00:12.0",
    );
    await program.session.chord(Keys.Control, "\uE008", "z");
    await program.session.click(await program.session.findByText("nav a, aside a", "Recordings"));
    await program.waitForText("Leave without exporting?");
    await program.session.click(await program.session.findByText("button", "Keep Editing"));
    assert.equal(await program.route(), `#/editor/${recordingId}`);

    const sentence = await notBuilt(program, "list_export_jobs");
    const startReply = await notBuilt(program, "start_export", {
      request: { recording_id: recordingId, container: "mp4", preset: "1080p", mute: false },
    });
    if (sentence || startReply) {
      t.skip(sentence ?? startReply);
      return;
    }
    // The leave dialog is gone before the toolbar is clicked again.
    await waitFor("the leave dialog to close", () => program.session.execute("return !document.querySelector('[role=dialog], [role=alertdialog]')"));
    await program.session.click(await program.session.findByText("button", "Export"));
    await program.waitForText("Export Recording");
    // The dialog's heading can show before its buttons do.
    const dialogExport = await waitFor("the dialog's Export button", () =>
      program.session.execute(
        "return [...document.querySelectorAll('[role=dialog] button')].find((b) => b.textContent.trim() === 'Export') ?? null",
      ),
    );
    await program.session.click(Object.values(dialogExport)[0]);
    await program.waitForText("Export complete", 120000);
    const jobs = await program.invoke("list_export_jobs");
    const output = jobs.value[0].output_path;
    assert.ok(existsSync(output));
    const facts = await probe(output);
    assert.ok(Math.abs(facts.duration - 10) < 0.15, `exported ${facts.duration} s`);

    // The finished export no longer says it keeps running.
    assert.ok(!(await program.bodyText()).includes("the export keeps running"));
    // The export took these edits: the safety copy says so. Leaving still asks, and discarding drops it.
    await waitFor("the copy marked exported", async () =>
      (await program.invoke("get_edit_draft", { recording_id: recordingId })).value?.exported === true,
    );
    await program.session.chord(Keys.Escape);
    await waitFor("the dialog to close", () => program.session.execute("return !document.querySelector('[role=dialog], [role=alertdialog]')"));
    await program.session.click(await program.session.findByText("nav a, aside a", "Recordings"));
    await program.waitForText("Leave without exporting?");
    await program.session.click(await program.session.findByText("button", "Discard Edits"));
    await waitFor("the recordings", async () => (await program.route()) === "#/recordings");
    await waitFor("the copy dropped", async () => (await program.invoke("get_edit_draft", { recording_id: recordingId })).value === null);
  });
});

test("leaving after an export still asks, whatever quality the export had", { timeout: scaled(360000) }, async (t) => {
  await withProgram("editor-leave-after-export", async (program) => {
    await program.completeOnboarding();
    await addClip(program, "Leave Clip");
    const sentence = await notBuilt(program, "list_export_jobs");
    if (sentence) {
      t.skip(sentence);
      return;
    }
    const dialogGone = () => waitFor("the dialog to close", () => program.session.execute("return !document.querySelector('[role=dialog], [role=alertdialog]')"));
    for (const preset of ["passthrough", "1080p", "gif"]) {
      await program.goTo(`#/editor/${recordingId}`);
      await program.waitForText("Non-destructive");
      await waitFor("the video's metadata", () => program.session.execute("return document.querySelector('video')?.readyState >= 1"));
      // The same edit each time: a second trimmed off the end, which every quality can export.
      await program.session.execute("document.querySelector(\"[aria-label='Trim end']\").focus()");
      await program.session.chord("\uE008", "\uE012");
      await waitFor("the trim", async () =>
        (await program.session.execute("return document.querySelector('[data-testid=exported-length]').textContent")) === "00:11.0",
      );

      await program.session.click(await program.session.findByText("header button", "Export"));
      const card = await waitFor(`the ${preset} card`, () =>
        program.session.execute("return document.querySelector(`[role=dialog] input[name=export-preset][value='${arguments[0]}']`)", preset),
      );
      await program.session.click(card[ELEMENT]);
      await waitFor(`${preset} chosen`, () => program.session.execute("return arguments[0].checked", card));
      const start = await waitFor("the dialog's Export button", () =>
        program.session.execute("return [...document.querySelectorAll('[role=dialog] button')].find((b) => b.textContent.trim() === 'Export') ?? null"),
      );
      await program.session.click(start[ELEMENT]);
      await waitFor(
        `the ${preset} export to end`,
        () => program.session.execute("return document.querySelector('[role=dialog] [data-testid=export-job]')?.textContent.includes('Export complete') ?? false"),
        { timeoutMs: scaled(120000) },
      );
      const jobs = (await program.invoke("list_export_jobs")).value;
      assert.ok(jobs.some((job) => job.preset === preset && job.state === "completed"), JSON.stringify(jobs));
      await program.session.chord(Keys.Escape);
      await dialogGone();

      await program.session.click(await program.session.findByText("nav a, aside a", "Recordings"));
      await program.waitForText("Leave without exporting?");
      await program.session.click(await program.session.findByText("button", "Discard Edits"));
      await waitFor("the recordings", async () => (await program.route()) === "#/recordings");
      await dialogGone();
    }
  });
});

test("an editor opened on a missing recording or file says so", { timeout: scaled(120000) }, async () => {
  await withProgram("editor-missing", async (program) => {
    await program.completeOnboarding();
    const { path } = await addClip(program, "Soon Gone");
    await program.goTo("#/editor/55555555-5555-4555-8555-555555555555");
    await program.waitForText("Recording not found.");
    await program.session.execute("return null");
    const { rmSync } = await import("node:fs");
    rmSync(path);
    await program.goTo(`#/editor/${recordingId}`);
    await program.waitForText("The recording file is missing");
    await program.waitForText("View Details");
  });
});

test("a title shows in Export Frame only inside its box", { timeout: scaled(240000) }, async (t) => {
  await withProgram("editor-frame", async (program) => {
    await program.completeOnboarding();
    const { facts } = await addClip(program, "Frame Clip");
    await program.goTo(`#/editor/${recordingId}`);
    await program.waitForText("Non-destructive");
    await waitFor("the video's metadata", () => program.session.execute("return document.querySelector('video')?.readyState >= 1"));
    await seekTo(program, 2);
    await program.session.click(await program.session.findByText("[role=tab]", "Text"));
    await program.session.click(await waitFor("Add Title", () => program.session.findByText("button", "Add Title")));
    await program.waitForRenderedText("Title");

    const plainRequest = {
      recording_id: recordingId, container: "mp4", preset: "high_quality", trim_start_seconds: null, trim_end_seconds: null,
      mute: false, output_path: null, target_size_mb: null,
      edits: { cuts: [], speed: 1, volume: 1, crop: null, titles: [], frame: null, zooms: [], cursor: null, speed_regions: [], regions: [], camera: null, fades: null, music: null, captions: null },
    };
    const sentence = await notBuilt(program, "export_frame", { request: plainRequest, at_seconds: 2 });
    if (sentence) {
      t.skip(sentence);
      return;
    }
    await program.watchNotices();
    await program.session.click(await program.session.findByText("button", "Export Frame"));
    const titled = await program.waitForNotice("Frame saved", 60000);
    const path = titled.replace("Frame saved", "").trim();
    const plain = await program.invoke("export_frame", { request: plainRequest, at_seconds: 2 });
    assert.equal(plain.ok, true, JSON.stringify(plain.rejection));
    const { execFile } = await import("node:child_process");
    const raw = (file) =>
      new Promise((resolve, reject) =>
        execFile("ffmpeg", ["-v", "error", "-i", file, "-f", "rawvideo", "-pix_fmt", "rgb24", "-"], { encoding: "buffer", maxBuffer: 1 << 28 }, (error, stdout) =>
          error ? reject(error) : resolve(stdout),
        ),
      );
    const [a, b] = await Promise.all([raw(path), raw(plain.value)]);
    assert.equal(a.length, b.length);
    let [left, right, top, bottom] = [Infinity, -1, Infinity, -1];
    for (let i = 0; i < a.length; i += 3) {
      if (Math.abs(a[i] - b[i]) + Math.abs(a[i + 1] - b[i + 1]) + Math.abs(a[i + 2] - b[i + 2]) < 24) continue;
      const x = (i / 3) % facts.width;
      const y = Math.floor(i / 3 / facts.width);
      [left, right, top, bottom] = [Math.min(left, x), Math.max(right, x), Math.min(top, y), Math.max(bottom, y)];
    }
    assert.ok(right >= 0, "the title changed the frame");
    // A title at the bottom: every difference lies in one box centred across the lower part.
    assert.ok(Math.abs((left + right) / 2 - facts.width / 2) < facts.width * 0.1);
    assert.ok(top > facts.height * 0.5);
    assert.ok(right - left < facts.width * 0.8 && bottom - top < facts.height * 0.4);
  });
});

test("Play plays from the playhead, at once after opening and again after a seek", { timeout: scaled(180000) }, async () => {
  await withProgram("editor-play", async (program) => {
    await program.completeOnboarding();
    await addClip(program, "Play Clip");
    await program.goTo(`#/editor/${recordingId}`);
    const video = () => program.session.execute("const v = document.querySelector('video'); return v ? { t: v.currentTime, paused: v.paused } : null");
    const clock = () => program.session.execute("return document.querySelector('[data-testid=editor-time]')?.textContent ?? ''");
    // Pressed as soon as the button is there, before the video has loaded anything.
    await program.session.click(await waitFor("the Play button", () => program.session.find("[aria-label='Play']")));
    await waitFor("the video playing on", async () => ((await video())?.t ?? 0) > 0.5, { timeoutMs: 30000 });
    await waitFor("the clock moving", async () => !(await clock()).startsWith("00:00.0"));
    await program.session.click(await program.session.find("[aria-label='Pause']"));
    await waitFor("paused", async () => (await video())?.paused === true);

    // A click on the middle of the track seeks there; Play goes on from it.
    const track = await program.session.find("[data-testid=timeline-track]");
    await program.session.click(track);
    await waitFor("the video at the middle", async () => {
      const at = await video();
      return at !== null && Math.abs(at.t - 6) < 0.3;
    });
    await program.session.click(await program.session.find("[aria-label='Play']"));
    await waitFor("playing on from the middle", async () => ((await video())?.t ?? 0) > 6.5, { timeoutMs: 30000 });
    await program.session.click(await program.session.find("[aria-label='Pause']"));
    await waitFor("paused again", async () => (await video())?.paused === true);

    // A click on the time ruler above the track seeks as well: a quarter of the width right of its middle.
    const ruler = await program.session.find("[data-testid=timeline-ruler]");
    const width = await program.session.execute("return arguments[0].getBoundingClientRect().width", { [ELEMENT]: ruler });
    await program.session.clickAt(ruler, width / 4, 0);
    await waitFor("the video at three quarters", async () => {
      const at = await video();
      return at !== null && Math.abs(at.t - 9) < 0.3;
    });
  });
});

test("aiming a zoom stops when zooms are suggested or their intensity is chosen", { timeout: scaled(180000) }, async () => {
  await withProgram("editor-aim", async (program) => {
    await program.completeOnboarding();
    const { path } = await addClip(program, "Aim Clip");
    // A cursor track with a burst of clicks in one corner, for the suggestion to zoom into.
    const track = path.replace(/\.mp4$/, ".cursor.jsonl");
    const lines = [];
    for (let t = 0; t <= 11; t += 0.1) lines.push({ t: Number(t.toFixed(1)), x: 0.2, y: 0.2 });
    for (const t of [3, 3.5, 4, 4.5, 5]) lines.push({ t, x: 0.2, y: 0.2, down: "left" }, { t: t + 0.1, x: 0.2, y: 0.2, up: "left" });
    writeFileSync(track, lines.sort((a, b) => a.t - b.t).map((line) => JSON.stringify(line)).join("\n"));
    await sql(program, `UPDATE recordings SET cursor_track_path = '${track}' WHERE id = '${recordingId}';`);

    await program.goTo(`#/editor/${recordingId}`);
    await program.waitForText("Non-destructive");
    await waitFor("the video's metadata", () => program.session.execute("return document.querySelector('video')?.readyState >= 1"));
    const aiming = () =>
      program.session.execute("return document.querySelectorAll(\"[aria-label='Set target on the preview'][aria-pressed=true]\").length");
    const addZoom = async () => {
      const button = await waitFor("Add Zoom", () =>
        program.session.execute("return [...document.querySelectorAll('button')].find((b) => b.textContent.trim().startsWith('Add Zoom at')) ?? null"),
      );
      await program.session.click(button[ELEMENT]);
      await waitFor("aiming the new zoom", async () => (await aiming()) === 1);
    };

    await addZoom();
    await program.session.click(await program.session.findByText("[role=radio]", "Intense"));
    await waitFor("aiming stopped by the intensity", async () => (await aiming()) === 0);

    const suggested = await program.invoke("suggest_zooms", { recording_id: recordingId });
    // The clicks above are close enough together for a zoom: the check below needs one suggested.
    assert.ok(suggested.ok && suggested.value.zooms.length > 0, JSON.stringify(suggested));
    await seekTo(program, 9);
    await addZoom();
    await program.watchNotices();
    await program.session.click(await program.session.findByText("button", "Suggest zooms"));
    await program.waitForNotice("suggested", 30000);
    await waitFor("aiming stopped by the suggestion", async () => (await aiming()) === 0);
  });
});
