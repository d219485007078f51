import assert from "node:assert/strict";
import { execFile } from "node:child_process";
import { mkdirSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { test } from "node:test";
import { promisify } from "node:util";

import { insertRecordings, isoTime, makeClip, probe } from "../lib/library.mjs";
import { scaled, waitFor, withProgram } from "../lib/program.mjs";

const run = promisify(execFile);
const recordingId = "66666666-6666-4666-8666-666666666666";
const ELEMENT = "element-6066-11e4-a52e-4f735466cecf";
const networkEmpty = 0; // a media element's networkState NETWORK_EMPTY

// A silent picture-only clip, as the screen and the camera of a separate camera track are.
async function makePictures(path, seconds, source) {
  await run("ffmpeg", ["-v", "error", "-y", "-f", "lavfi", "-i", `${source}:duration=${seconds}`, "-an", "-c:v", "libx264", "-pix_fmt", "yuv420p", "-movflags", "+faststart", path], {
    timeout: scaled(60000),
  });
}

async function addRecording(program, title, extra = {}) {
  const folder = (await program.invoke("get_settings")).value.storage.recordings_dir;
  mkdirSync(folder, { recursive: true });
  const path = join(folder, `${title}.mp4`);
  await makeClip(path, 6);
  const facts = await probe(path);
  const now = isoTime(new Date());
  await insertRecordings(program, [
    {
      id: recordingId,
      file_path: path,
      title,
      duration: facts.duration,
      width: facts.width,
      height: facts.height,
      fps: facts.fps,
      codec: facts.videoCodec,
      bitrate: 1_000_000,
      file_size: facts.size,
      audio_enabled: 1,
      microphone_enabled: 0,
      camera_enabled: extra.camera_track ? 1 : 0,
      favorite: 0,
      status: "completed",
      created_at: now,
      updated_at: now,
      ...extra,
    },
  ]);
  return { folder, path };
}

// Seeks with the playhead slider's keys: Shift with an arrow moves 1 s, an arrow alone 0.1 s.
async function seekTo(program, seconds) {
  const now = () => program.session.execute("return Number(document.querySelector(\"[aria-label='Playhead']\").getAttribute('aria-valuenow'))");
  await program.session.execute("document.querySelector(\"[aria-label='Playhead']\").focus()");
  const whole = Math.trunc(seconds - (await now()));
  for (let i = 0; i < Math.abs(whole); i += 1) await program.session.chord("\uE008", whole > 0 ? "\uE014" : "\uE012");
  const tenths = Math.round((seconds - (await now())) * 10);
  for (let i = 0; i < Math.abs(tenths); i += 1) await program.session.chord(tenths > 0 ? "\uE014" : "\uE012");
  await waitFor(`playhead at ${seconds}`, async () => Math.abs((await now()) - seconds) < 0.05);
  await program.session.execute("document.activeElement?.blur()");
  await waitFor("the video at the playhead", () =>
    program.session.execute("const v = document.querySelector('video'); return !v.seeking && Math.abs(v.currentTime - arguments[0]) < 0.05", seconds),
  );
}

async function openTab(program, name) {
  await program.session.click(await waitFor(`the tab ${name}`, () => program.session.findByText("[role=tab]", name)));
}

// Clicks a button once it is on the page; a notice's button is clicked in the page, since it may still
// be sliding in.
async function press(program, text) {
  const button = await waitFor(`the button ${text}`, () => program.session.findByText("button", text));
  await program.session.execute("arguments[0].click()", { [ELEMENT]: button });
}

// The main video's time beside the camera's and the recording sound's, and whether each plays.
const clocks = (program) =>
  program.session.execute(`
    const [main, camera] = document.querySelectorAll("video");
    const sound = document.querySelector("audio");
    return { main: main.currentTime, camera: camera?.currentTime, sound: sound?.currentTime, paused: [main.paused, camera?.paused, sound?.paused] };`);

test("a separate camera follows the screen, is dragged on the preview, and a layout places it", { timeout: scaled(240000) }, async () => {
  await withProgram("editor-camera", async (program) => {
    await program.completeOnboarding();
    const folder = (await program.invoke("get_settings")).value.storage.recordings_dir;
    mkdirSync(folder, { recursive: true });
    const screen = join(folder, "screen.mp4");
    const camera = join(folder, "camera.mp4");
    await makePictures(screen, 6, "testsrc2=size=640x360:rate=30");
    await makePictures(camera, 6, "testsrc=size=320x240:rate=30");
    const track = { screen_path: screen, camera_path: camera, width: 320, height: 240, mirror: false, position: "bottom_right", shape: "circle", size: "medium", hidden: [] };
    await addRecording(program, "Camera Take", { camera_track: JSON.stringify(track) });
    await program.goTo(`#/editor/${recordingId}`);
    await program.waitForText("Non-destructive");
    // A recording with its camera as a track of its own opens with the camera as recorded.
    await openTab(program, "Camera");

    // The screen plays without sound; the recording's file beside it carries the sound.
    await waitFor("the camera and the sound loaded", () =>
      program.session.execute(`
        const [main, camera] = document.querySelectorAll("video");
        const sound = document.querySelector("audio");
        return main.readyState >= 1 && camera?.readyState >= 1 && sound?.readyState >= 1;`),
    );
    const sources = await program.session.execute(`
      const [main, camera] = document.querySelectorAll("video");
      return { main: decodeURIComponent(main.src), muted: main.muted, camera: decodeURIComponent(camera.src), sound: decodeURIComponent(document.querySelector("audio").src) };`);
    assert.ok(sources.main.includes("screen.mp4") && sources.muted, JSON.stringify(sources));
    assert.ok(sources.camera.includes("camera.mp4"), sources.camera);
    assert.ok(sources.sound.includes("Camera Take.mp4"), sources.sound);

    // A seek moves both followers to the main time at once, whatever their drift.
    await seekTo(program, 3);
    await waitFor("the followers at 3 s", async () => {
      const at = await clocks(program);
      return Math.abs(at.camera - 3) < 0.05 && Math.abs(at.sound - 3) < 0.05;
    });

    // Playing moves them along; pausing stops all three.
    await program.session.click(await program.session.find("[aria-label='Play']"));
    await waitFor("the followers playing", async () => {
      const at = await clocks(program);
      return at.paused.every((paused) => paused === false) && at.camera > 3.3 && at.sound > 3.3;
    });
    // On a busy machine the 6 s clip can reach its end, and stop by itself, before the answer above.
    await program.session.execute("document.querySelector(\"[aria-label='Pause']\")?.click()");
    await waitFor("all paused", async () => (await clocks(program)).paused.every(Boolean));

    // Dragged left and up by pointer, the camera moves by as much on the stage.
    await seekTo(program, 1);
    const box = () =>
      program.session.execute(`
        const layer = document.querySelector("[data-testid=camera-layer]").getBoundingClientRect();
        const stage = document.querySelector("[data-testid=editor-stage]").getBoundingClientRect();
        return { x: (layer.left - stage.left) / stage.width, y: (layer.top - stage.top) / stage.height, w: layer.width / stage.width };`);
    const before = await box();
    const layer = await program.session.find("[data-testid=camera-layer]");
    await program.session.command("POST", "/actions", {
      actions: [
        {
          type: "pointer",
          id: "mouse",
          parameters: { pointerType: "mouse" },
          actions: [
            { type: "pointerMove", origin: { [ELEMENT]: layer }, x: 0, y: 0, duration: 0 },
            { type: "pointerDown", button: 0 },
            { type: "pointerMove", origin: "pointer", x: -60, y: -30, duration: 100 },
            { type: "pointerMove", origin: "pointer", x: -60, y: -30, duration: 100 },
            { type: "pointerUp", button: 0 },
          ],
        },
      ],
    });
    await program.session.command("DELETE", "/actions");
    const stageWidth = await program.session.execute("return document.querySelector('[data-testid=editor-stage]').getBoundingClientRect().width");
    const after = await box();
    assert.ok(Math.abs(after.x - before.x + 120 / stageWidth) < 0.01, `moved from ${before.x} to ${after.x}`);
    assert.ok(after.y < before.y, `moved up from ${before.y} to ${after.y}`);
    assert.equal(await program.session.execute("return document.querySelector('[aria-label=Undo]').disabled"), false);

    // Side by side from 2 s: past its ease the camera is a third of the stage, and cannot be dragged.
    await seekTo(program, 2);
    await press(program, "Side by side");
    await seekTo(program, 3);
    await waitFor("the camera in its third", async () => Math.abs((await box()).w - 1 / 3) < 0.01);
    assert.equal(await program.session.execute("return document.querySelector('[data-testid=camera-layer]').getAttribute('role')"), null);
    await program.screenshot("editor-camera");

    // With background blur allowed in the settings and set on this camera, the paused preview lays
    // the blurred picture over the camera, or says once why it cannot.
    await program.updateSettings((settings) => ({ ...settings, on_device: { ...settings.on_device, background_blur: true } }));
    const blurSwitch = await waitFor("the blur switch enabled", () =>
      program.session.execute(`
        const row = [...document.querySelectorAll("label")].find((label) => label.textContent.startsWith("Blur the background"));
        const control = row?.querySelector("[role=switch]");
        return control && !control.disabled ? control : null;`),
    );
    await program.session.execute("arguments[0].click()", blurSwitch);
    const still = await program.invoke("preview_camera_blur", { recording_id: recordingId, at_seconds: 3, blur: { strength: 0.6, quality: "balanced" } });
    if (!still.ok && still.rejection.code === "NotSupported") await program.waitForText(still.rejection.message);
    else await waitFor("the blurred still", () => program.session.execute("return !!document.querySelector('[data-testid=camera-layer] img')"), { timeoutMs: 60000 });
  });
});

test("key labels show on the preview, and the sound and the music follow the edit", { timeout: scaled(240000) }, async () => {
  await withProgram("editor-sound", async (program) => {
    await program.completeOnboarding();
    const folder = (await program.invoke("get_settings")).value.storage.recordings_dir;
    mkdirSync(folder, { recursive: true });
    const keys = join(folder, "keys.jsonl");
    writeFileSync(
      keys,
      [
        { t: 1, id: 1, k: "Ctrl+C" },
        { t: 1.2, id: 2, k: "h" },
        { t: 1.4, id: 2, k: "hi" },
      ]
        .map((line) => JSON.stringify(line))
        .join("\n"),
    );
    const music = join(folder, "music.m4a");
    await run("ffmpeg", ["-v", "error", "-y", "-f", "lavfi", "-i", "sine=frequency=660:sample_rate=48000:duration=20", "-c:a", "aac", music]);
    await addRecording(program, "Sound Take", { keystroke_track: JSON.stringify({ path: keys, shown: true, hidden: [], baked: null }) });
    const levels = await program.invoke("get_audio_levels", { recording_id: recordingId });

    // The edit arrives as the saved draft the editor offers to restore.
    const draft = {
      volume: 0.5,
      fades: { fade_in: 2, fade_out: 0, cut_fade: 0.02 },
      music: { path: music, name: "music.m4a", duration: 20, volume: 0.5, fade_in: 0, fade_out: 0, repeat: true, offset: 2, duck: { amount: 0.7, threshold_db: -35 } },
    };
    const kept = await program.invoke("save_edit_draft", { recording_id: recordingId, draft: { duration: 6, edit: draft } });
    assert.equal(kept.ok, true, JSON.stringify(kept.rejection));
    await program.goTo(`#/editor/${recordingId}`);
    await press(program, "Restore");
    await waitFor("the music loaded", () => program.session.execute("return document.querySelector('audio')?.readyState >= 1"));
    if (!levels.ok && levels.rejection.code === "NotSupported") await program.waitForText(levels.rejection.message);

    // Paused after a seek: the sound takes the fade (a half of 0.5 one second into a 2 s fade), the
    // music waits at the offset plus the time.
    await seekTo(program, 1);
    await waitFor("the gains after the seek", async () => {
      const at = await program.session.execute(
        "const music = document.querySelector('audio'); return { sound: document.querySelector('video').volume, music: music.currentTime, paused: music.paused }",
      );
      return Math.abs(at.sound - 0.25) < 0.01 && Math.abs(at.music - 3) < 0.05 && at.paused;
    });
    // The key labels are read on their own, and may come after the seek.
    await waitFor("the key label at 1 s", async () =>
      /Ctrl\+C/.test(await program.session.execute("return document.querySelector('[data-testid=keystroke-pills]')?.textContent ?? ''")),
    );

    // Playing, the music plays beside the video, lowered under the tone once its levels are known.
    await program.session.click(await program.session.find("[aria-label='Play']"));
    await waitFor("the music playing", () => program.session.execute("return !document.querySelector('audio').paused"));
    // The levels are read on their own, and may come after the music starts.
    const expected = levels.ok ? 0.5 * 0.3 : 0.5;
    let heard;
    try {
      await waitFor(`the music at ${expected}`, async () => {
        heard = await program.session.execute("return document.querySelector('audio').volume");
        return Math.abs(heard - expected) < 0.01;
      });
    } catch (err) {
      err.message += `: the music at ${heard}`;
      throw err;
    }
    await program.session.click(await program.session.find("[aria-label='Pause']"));
    await waitFor("the music paused", () => program.session.execute("return document.querySelector('audio').paused"));

    // Two labels pressed before 2 s show together, the older above; at 3.5 s both are gone.
    await seekTo(program, 2);
    const pills = await program.session.execute("return [...document.querySelectorAll('[data-testid=keystroke-pills] span')].map((s) => s.textContent)");
    assert.deepEqual(pills, ["Ctrl+C", "hi"]);
    await seekTo(program, 3.5);
    assert.equal(await program.session.execute("return document.querySelector('[data-testid=keystroke-pills]')"), null);
  });
});

// A media element out of the page keeps its player, and everything its screen held with it, for as
// long as it counts as still loading; a screen that is left empties its own.
test("leaving the recording's page and the editor lets their players go", { timeout: scaled(240000) }, async () => {
  await withProgram("editor-media-release", async (program) => {
    await program.completeOnboarding();
    const folder = (await program.invoke("get_settings")).value.storage.recordings_dir;
    mkdirSync(folder, { recursive: true });
    const screen = join(folder, "screen.mp4");
    const camera = join(folder, "camera.mp4");
    const music = join(folder, "music.m4a");
    await makePictures(screen, 6, "testsrc2=size=640x360:rate=30");
    await makePictures(camera, 6, "testsrc=size=320x240:rate=30");
    await run("ffmpeg", ["-v", "error", "-y", "-f", "lavfi", "-i", "sine=frequency=660:sample_rate=48000:duration=10", "-c:a", "aac", music]);
    const track = { screen_path: screen, camera_path: camera, width: 320, height: 240, mirror: false, position: "bottom_right", shape: "circle", size: "medium", hidden: [] };
    await addRecording(program, "Release Take", { camera_track: JSON.stringify(track) });
    // Restored from a draft, the editor plays four files: the screen, the camera, the recording's sound and music.
    const draft = {
      camera: { placement: { x: 420, y: 200, size: 100 }, shape: "circle", border: false, shadow: 0, mirror: false, layouts: [], transition: 0.3 },
      music: { path: music, name: "music.m4a", duration: 10, volume: 0.5, fade_in: 0, fade_out: 0, repeat: false, offset: 0, duck: null },
    };
    const kept = await program.invoke("save_edit_draft", { recording_id: recordingId, draft: { duration: 6, edit: draft } });
    assert.equal(kept.ok, true, JSON.stringify(kept.rejection));

    // The page keeps its own hold on every media element it meets.
    const keep = () => program.session.execute("window.keptMedia = [...new Set([...(window.keptMedia ?? []), ...document.querySelectorAll('video, audio')])]; return window.keptMedia.length");
    const loaded = (count) => program.session.execute("const all = document.querySelectorAll('video, audio'); return all.length === arguments[0] && [...all].every((m) => m.readyState >= 1)", count);
    await program.goTo(`#/recordings/${recordingId}`);
    await waitFor("the player loaded", () => loaded(1));
    assert.equal(await keep(), 1);
    await program.session.click(await program.enabledButton("Edit"));
    await press(program, "Restore");
    await waitFor("the editor's four players loaded", () => loaded(4));
    assert.equal(await keep(), 5);

    await program.session.click(await waitFor("the editor's Back button", () => program.session.findByText("main header button", "Back")));
    await waitFor("the recording's page", async () => (await program.route()) === `#/recordings/${recordingId}`);
    await waitFor("the player loaded again", () => loaded(1));
    const left = () =>
      program.session.execute(`return window.keptMedia.filter((m) => !m.isConnected).map((m) => ({ kind: m.localName, role: m.dataset.role ?? null, network: m.networkState, src: m.getAttribute("src") }))`);
    try {
      await waitFor("the players of the screens left emptied", async () => {
        const gone = await left();
        return gone.length === 5 && gone.every((m) => m.network === networkEmpty && m.src === null);
      });
    } catch (error) {
      error.message += `\n${JSON.stringify(await left())}`;
      throw error;
    }
    // The page's own player is not among them.
    const player = await program.session.execute("const v = document.querySelector('video'); return { src: decodeURIComponent(v.getAttribute('src') ?? ''), kept: window.keptMedia.includes(v) }");
    assert.ok(player.src?.includes("Release Take.mp4") && !player.kept, JSON.stringify(player));
  });
});
