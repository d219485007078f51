// The video editor on a 10-minute 1080p recording with 5,000 captions, 50 zooms and 50 marks: how soon
// the skeleton, the timeline and the first video frame appear after opening (the first time, when
// the editor's code is still to load, and again), how long frames take while the playhead is dragged
// across the timeline, how soon the picture follows the dragged playhead, and how long a seek takes
// to paint. Then, on a recording with a separate camera track and music, how far the camera, the
// recording's sound and the music drift from the main video while it plays. Runs the real program
// under WebKitWebDriver (run-bench.sh provides an X server); prints the figures with the machine's
// load, asserts nothing.

import { execFile } from "node:child_process";
import { existsSync, mkdirSync } from "node:fs";
import { loadavg } from "node:os";
import { join } from "node:path";
import { promisify } from "node:util";

import { insertRecordings, isoTime } from "../tests/e2e/lib/library.mjs";
import { Program, waitFor } from "../tests/e2e/lib/program.mjs";

const run = promisify(execFile);
const minutes = Number(process.env.KOVANE_BENCH_MINUTES ?? 10);
const seconds = minutes * 60;
const id = "77777777-7777-4777-8777-777777777777";
const cameraId = "78787878-7878-4878-8878-787878787878";
const ELEMENT = "element-6066-11e4-a52e-4f735466cecf";

const percentile = (values, p) => {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.min(sorted.length - 1, Math.floor((p / 100) * sorted.length))];
};
const load = () => `(load ${loadavg()[0].toFixed(1)})`;
const spread = (values, digits = 1) =>
  values.length === 0
    ? "none"
    : `p50 ${percentile(values, 50).toFixed(digits)}, p95 ${percentile(values, 95).toFixed(digits)}, worst ${Math.max(...values).toFixed(digits)}`;

// An edit with as many timed elements as a long, busy recording has.
function busyEdit() {
  const zooms = Array.from({ length: 50 }, (_, i) => {
    const start = (i * seconds) / 50;
    return { start, end: start + 3, rect: { x: 0.25, y: 0.25, width: 0.5, height: 0.5 }, easing: "smooth" };
  });
  const regions = Array.from({ length: 50 }, (_, i) => {
    const start = (i * seconds) / 50 + 4;
    return { id: `m${i}`, kind: i % 2 ? "rect" : "blur", start, end: start + 2, rect: { x: 0.1, y: 0.1, width: 0.2, height: 0.2 }, color: i % 2 ? "#ff3b30" : null, text: null };
  });
  const segments = Array.from({ length: 5000 }, (_, i) => {
    const start = (i * seconds) / 5000;
    return { id: `c${i}`, start, end: start + (seconds / 5000) * 0.9, text: `Caption number ${i} says something` };
  });
  return {
    start: 0, end: seconds, mute: false, splits: [], cuts: [], speed: 1, volume: 1, crop: null, titles: [], frame: null,
    zooms, cursor: null, speed_regions: [], regions, camera: null, fades: { fade_in: 0, fade_out: 0, cut_fade: 0.02 },
    music: null, captions: { language: "en-US", segments, style: { size: "medium", position: "bottom", box: true, font: "system" }, burn_in: true },
  };
}

async function encode(file, args) {
  if (!existsSync(file)) await run("ffmpeg", ["-v", "error", "-y", ...args, file], { timeout: 900000 });
}

const row = (recordingId, file, title, duration, extra = {}) => {
  const now = isoTime(new Date());
  return {
    id: recordingId, file_path: file, title, duration, width: 1920, height: 1080, fps: 30, codec: "h264", bitrate: 1_000_000,
    file_size: 1, audio_enabled: 1, microphone_enabled: 0, camera_enabled: 0, favorite: 0, status: "completed", created_at: now, updated_at: now,
    ...extra,
  };
};

// From navigation to the skeleton (or the editor itself), the timeline and the video's first picture.
function measureOpening(program, hash) {
  return program.session.executeAsync(
    `const [hash, done] = arguments;
     const start = performance.now();
     const marks = {};
     window.location.hash = hash;
     const look = () => {
       const now = performance.now() - start;
       if (marks.frame === undefined) marks.frame = now;
       if (marks.skeleton === undefined && document.querySelector('[aria-label="Loading editor"], [data-testid=timeline-track]')) marks.skeleton = now;
       if (marks.timeline === undefined && document.querySelector('[data-testid=timeline-track]')) marks.timeline = now;
       const video = document.querySelector("video");
       if (marks.video === undefined && video && video.readyState >= 2) marks.video = now;
       if ((marks.timeline !== undefined && marks.video !== undefined) || now > 20000) return done(marks);
       requestAnimationFrame(look);
     };
     requestAnimationFrame(look);`,
    hash,
  );
}

const openingLine = (label, o) =>
  `  opening (${label}): first frame ${o.frame?.toFixed(0)} ms, skeleton ${o.skeleton?.toFixed(0)} ms, timeline ${o.timeline?.toFixed(0)} ms, first video frame ${o.video?.toFixed(0) ?? "never"} ms ${load()}`;

// The playhead dragged across the whole track, one pointer move a frame for 120 frames, as a hand drags
// it: the length of every frame, the page's own work per move, and for every picture the video shows
// meanwhile, how long after the move that asked for its time it appeared. The page keeps the result
// and is asked for it: on a busy machine the driver can lose the answer of a script that runs minutes.
async function scrub(program) {
  await program.session.execute(
    `window.scrubbed = undefined;
     const done = (result) => { window.scrubbed = JSON.stringify(result); };
     const track = document.querySelector("[data-testid=timeline-track]");
     const video = document.querySelector("video");
     const box = track.getBoundingClientRect();
     const duration = video.duration;
     const event = (type, x) => new PointerEvent(type, { bubbles: true, pointerId: 7, button: 0, buttons: 1, clientX: x, clientY: box.top + box.height / 2 });
     const moves = [];
     const shown = [];
     // While dragging, the small pictures stand in for the video where they are ready: each frame
     // notes the time whose picture the layer shows; otherwise the video's own painted frames count.
     const layer = document.querySelector("[data-testid=scrub-picture]");
     const watch = (now, meta) => { shown.push({ at: now, media: meta.mediaTime }); if (moves.length < 120) video.requestVideoFrameCallback(watch); };
     const painted = layer !== null || typeof video.requestVideoFrameCallback === "function";
     if (layer) {
       let last = "";
       const look = (now) => {
         const t = layer.dataset.shownTime ?? "";
         if (t !== last && layer.style.visibility === "visible") { last = t; shown.push({ at: now, media: Number(t) }); }
         if (moves.length < 120) requestAnimationFrame(look);
       };
       requestAnimationFrame(look);
     } else if (painted) video.requestVideoFrameCallback(watch);
     track.dispatchEvent(event("pointerdown", box.left + 2));
     const frames = [];
     const work = [];
     let last = performance.now();
     let count = 0;
     const tick = (now) => {
       frames.push(now - last);
       last = now;
       count += 1;
       const x = box.left + 2 + (box.width - 4) * (count / 120);
       const before = performance.now();
       track.dispatchEvent(event("pointermove", x));
       moves.push({ at: before, target: ((x - box.left) / box.width) * duration });
       queueMicrotask(() => work.push(performance.now() - before));
       if (count < 120) requestAnimationFrame(tick);
       else {
         track.dispatchEvent(event("pointerup", x));
         // A shown picture answers the latest move whose time it shows (within a frame and a half,
         // or half the spacing of the small pictures when they stand in).
         const near = layer ? Math.max(0.05, Number(layer.dataset.interval ?? 0.25) / 2 + 1e-6) : 0.05;
         const latency = [];
         for (const frame of shown) {
           const move = [...moves].reverse().find((m) => m.at <= frame.at && Math.abs(m.target - frame.media) <= near);
           if (move) latency.push(frame.at - move.at);
         }
         done({ frames: frames.slice(1), work, latency, painted, pictures: shown.length, layer: layer !== null });
       }
     };
     requestAnimationFrame(tick);`,
  );
  const result = await waitFor("the scrub to end", () => program.session.execute("return window.scrubbed ?? null"), { timeoutMs: 600000, intervalMs: 1000 });
  return JSON.parse(result);
}

// Plays for a few seconds and samples, every frame, how far each follower is from the main video.
function drift(program, playSeconds) {
  return program.session.executeAsync(
    `const [playSeconds, done] = arguments;
     const [main, camera] = document.querySelectorAll("video");
     const sound = document.querySelector("audio[data-role=companion]") ?? document.querySelectorAll("audio")[0];
     const music = document.querySelector("audio[data-role=music]");
     const samples = { camera: [], sound: [], music: [] };
     document.querySelector("[aria-label='Play']").click();
     const start = performance.now();
     const sample = () => {
       if (!main.paused && main.currentTime > 0.5) {
         samples.camera.push(Math.abs(camera.currentTime - main.currentTime) * 1000);
         samples.sound.push(Math.abs(sound.currentTime - main.currentTime) * 1000);
         // The music plays from its offset (0 here) at the exported time, which is the recording's here.
         if (music && !music.paused) samples.music.push(Math.abs(music.currentTime - main.currentTime) * 1000);
       }
       if (performance.now() - start < playSeconds * 1000) requestAnimationFrame(sample);
       else { document.querySelector("[aria-label='Pause']")?.click(); done(samples); }
     };
     requestAnimationFrame(sample);`,
    playSeconds,
  );
}

const program = await Program.start("bench-editor");
// A busy machine can take longer than the driver's usual half minute over a drag of 120 frames.
program.session.timeoutMs = 180000;
try {
  // The driver too gives a script only half a minute unless told otherwise.
  await program.session.command("POST", "/timeouts", { script: 170000 });
  await program.completeOnboarding();
  const folder = (await program.invoke("get_settings")).value.storage.recordings_dir;
  mkdirSync(folder, { recursive: true });
  const file = join(folder, "Long take.mp4");
  await encode(file, [
    "-f", "lavfi", "-i", `testsrc2=size=1920x1080:rate=30:duration=${seconds}`,
    "-f", "lavfi", "-i", `sine=frequency=440:sample_rate=48000:duration=${seconds}`,
    "-c:v", "libx264", "-preset", "ultrafast", "-crf", "40", "-g", "60", "-pix_fmt", "yuv420p", "-c:a", "aac", "-movflags", "+faststart",
  ]);
  await insertRecordings(program, [row(id, file, "Long take", seconds)]);

  console.log(`editor, ${minutes}-minute 1080p recording, 5000 captions, 50 zooms, 50 marks`);
  // The editor is opened from the library, which has stood for a moment: its code may be loaded by then.
  await program.goTo("#/recordings");
  await new Promise((resolve) => setTimeout(resolve, 2500));
  console.log(openingLine("first, from the library", await measureOpening(program, `#/editor/${id}`)));
  await program.goTo("#/recordings");
  console.log(openingLine("again", await measureOpening(program, `#/editor/${id}`)));

  // The busy edit goes in as the saved draft the editor offers to restore.
  const kept = await program.invoke("save_edit_draft", { recording_id: id, draft: { duration: seconds, edit: busyEdit() } });
  if (!kept.ok) throw new Error(`save_edit_draft failed: ${JSON.stringify(kept.rejection)}`);
  await program.session.execute("location.reload();");
  await waitFor("the page again", () => program.session.execute("return document.readyState === 'complete' && !!document.querySelector('[data-testid=timeline-track]')"), { timeoutMs: 30000 });
  const restore = await waitFor("the restore offer", () => program.session.findByText("button", "Restore"), { timeoutMs: 20000 });
  await program.session.execute("arguments[0].click()", { [ELEMENT]: restore });
  await waitFor("the zooms on the timeline", () => program.session.execute("return document.querySelectorAll('[data-testid=timeline-track] .bg-violet-400').length === 50"));
  await waitFor("the video's first picture", () => program.session.execute("return document.querySelector('video').readyState >= 2"), { timeoutMs: 30000 });

  const idle = await program.session.executeAsync(
    `const done = arguments[0]; const frames = []; let last = performance.now();
     const tick = (now) => { frames.push(now - last); last = now; if (frames.length < 60) requestAnimationFrame(tick); else done(frames.slice(1)); };
     requestAnimationFrame(tick);`,
  );
  console.log(`  idle frames, ms: ${spread(idle)} ${load()}`);

  const made = Date.now();
  const layerReady = await waitFor("the small pictures", () => program.session.execute("return !!document.querySelector('[data-testid=scrub-picture]')"), { timeoutMs: 600000, intervalMs: 500 }).then(() => true, () => false);
  console.log(`  small pictures for the dragged playhead ${layerReady ? `ready ${((Date.now() - made) / 1000).toFixed(1)} s after the first picture` : "not made"} ${load()}`);
  const scrubbed = await scrub(program);
  console.log(`  scrubbing frames, ms: ${spread(scrubbed.frames)} ${load()}`);
  console.log(`  page work per pointer move (event, render, commit), ms: ${spread(scrubbed.work, 2)}`);
  console.log(
    scrubbed.painted
      ? `  pictures shown while scrubbing (${scrubbed.layer ? "small pictures" : "video"}): ${scrubbed.pictures} for 120 moves; move to picture, ms: ${spread(scrubbed.latency, 0)}`
      : "  pictures shown while scrubbing: not measurable (no requestVideoFrameCallback)",
  );

  // Seek to paint: a seek, its seeked event, and the frame after it.
  const seeks = [];
  for (let i = 0; i < 10; i += 1) {
    seeks.push(
      await program.session.executeAsync(
        `const [target, done] = arguments; const video = document.querySelector("video"); const start = performance.now();
         video.addEventListener("seeked", () => requestAnimationFrame(() => done(performance.now() - start)), { once: true });
         video.currentTime = target;`,
        ((i + 1) * seconds) / 12,
      ),
    );
  }
  console.log(`  seek to paint, ms: ${spread(seeks, 0)} ${load()}`);

  // A minute with the camera as its own track and music: the followers' drift while playing.
  const screen = join(folder, "Camera screen.mp4");
  const cameraFile = join(folder, "Camera camera.mp4");
  const composed = join(folder, "Camera take.mp4");
  const music = join(folder, "Music.m4a");
  const picture = (size, source) => ["-f", "lavfi", "-i", `${source}=size=${size}:rate=30:duration=60`, "-an", "-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p", "-movflags", "+faststart"];
  await encode(screen, picture("1920x1080", "testsrc2"));
  await encode(cameraFile, picture("640x480", "testsrc"));
  await encode(composed, [
    "-f", "lavfi", "-i", "testsrc2=size=1920x1080:rate=30:duration=60", "-f", "lavfi", "-i", "sine=frequency=440:sample_rate=48000:duration=60",
    "-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p", "-c:a", "aac", "-movflags", "+faststart",
  ]);
  await encode(music, ["-f", "lavfi", "-i", "sine=frequency=660:sample_rate=48000:duration=120", "-c:a", "aac"]);
  const track = { screen_path: screen, camera_path: cameraFile, width: 640, height: 480, mirror: false, position: "bottom_right", shape: "circle", size: "medium", hidden: [] };
  await insertRecordings(program, [row(cameraId, composed, "Camera take", 60, { camera_enabled: 1, camera_track: JSON.stringify(track) })]);
  // The draft is laid over a plain edit, so it carries the camera as recorded (medium, bottom right).
  const withMusic = {
    camera: { placement: { x: 1731 / 1920, y: 891 / 1080, size: 0.28 }, shape: "circle", border: true, shadow: 0, mirror: false, layouts: [], transition: 0.3 },
    music: { path: music, name: "Music.m4a", duration: 120, volume: 0.5, fade_in: 0, fade_out: 0, repeat: true, offset: 0, duck: null },
  };
  const keptCamera = await program.invoke("save_edit_draft", { recording_id: cameraId, draft: { duration: 60, edit: withMusic } });
  if (!keptCamera.ok) throw new Error(`save_edit_draft failed: ${JSON.stringify(keptCamera.rejection)}`);
  await program.goTo(`#/editor/${cameraId}`);
  const again = await waitFor("the restore offer", () => program.session.findByText("button", "Restore"), { timeoutMs: 30000 });
  await program.session.execute("arguments[0].click()", { [ELEMENT]: again });
  await waitFor("the camera, the sound and the music loaded", () =>
    program.session.execute("return [...document.querySelectorAll('video, audio')].length === 4 && [...document.querySelectorAll('video, audio')].every((m) => m.readyState >= 2)"),
  { timeoutMs: 30000 });
  const drifted = await drift(program, 8);
  console.log(`camera track, 1080p screen and 640x480 camera, with music, 8 s played ${load()}`);
  console.log(`  camera drift, ms: ${spread(drifted.camera, 0)} (${drifted.camera.length} frames)`);
  console.log(`  recording sound drift, ms: ${spread(drifted.sound, 0)}`);
  console.log(`  music drift, ms: ${spread(drifted.music, 0)}`);
} finally {
  await program.stop({ screenshot: false });
}
