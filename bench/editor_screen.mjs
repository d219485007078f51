// The video editor on a 10-minute 1080p recording with 5,000 captions, 50 zooms and 50 marks: how soon
// the skeleton, the timeline and the first video frame appear after opening, how long frames take
// while the playhead is dragged across the timeline, and how long a seek takes to paint. Runs the
// real program under WebKitWebDriver (run-bench.sh provides an X server); prints the figures,
// asserts nothing.

import { execFile } from "node:child_process";
import { existsSync, mkdirSync } from "node:fs";
import { join } from "node:path";
import { promisify } from "node:util";

import { insertRecordings, isoTime } from "../tests/e2e/lib/library.mjs";
import { Program, waitFor } from "../tests/e2e/lib/program.mjs";

const run = promisify(execFile);
const minutes = Number(process.env.KOVANE_BENCH_MINUTES ?? 10);
const seconds = minutes * 60;
const id = "77777777-7777-4777-8777-777777777777";
const ELEMENT = "element-6066-11e4-a52e-4f735466cecf";

const percentile = (values, p) => {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.min(sorted.length - 1, Math.floor((p / 100) * sorted.length))];
};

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

const program = await Program.start("bench-editor");
try {
  await program.completeOnboarding();
  const folder = (await program.invoke("get_settings")).value.storage.recordings_dir;
  mkdirSync(folder, { recursive: true });
  const file = join(folder, "Long take.mp4");
  if (!existsSync(file)) {
    await run("ffmpeg", [
      "-v", "error", "-y",
      "-f", "lavfi", "-i", `testsrc2=size=1920x1080:rate=30:duration=${seconds}`,
      "-f", "lavfi", "-i", `sine=frequency=440:sample_rate=48000:duration=${seconds}`,
      "-c:v", "libx264", "-preset", "ultrafast", "-crf", "40", "-g", "60", "-pix_fmt", "yuv420p", "-c:a", "aac", "-movflags", "+faststart", file,
    ], { timeout: 600000 });
  }
  const now = isoTime(new Date());
  await insertRecordings(program, [{
    id, file_path: file, title: "Long take", duration: seconds, width: 1920, height: 1080, fps: 30, codec: "h264", bitrate: 1_000_000,
    file_size: 1, audio_enabled: 1, microphone_enabled: 0, camera_enabled: 0, favorite: 0, status: "completed", created_at: now, updated_at: now,
  }]);

  // Opening: the first frame after navigation, the timeline, and the video's first picture.
  const opening = await program.session.executeAsync(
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
    `#/editor/${id}`,
  );

  // The busy edit goes in as the saved draft the editor offers to restore.
  await program.session.execute(
    "localStorage.setItem(arguments[0], JSON.stringify({ duration: arguments[1], edit: arguments[2] })); location.reload();",
    `kovane.editor.draft.${id}`,
    seconds,
    busyEdit(),
  );
  await waitFor("the page again", () => program.session.execute("return document.readyState === 'complete' && !!document.querySelector('[data-testid=timeline-track]')"), { timeoutMs: 30000 });
  const restore = await waitFor("the restore offer", () => program.session.findByText("button", "Restore"), { timeoutMs: 20000 });
  await program.session.execute("arguments[0].click()", { [ELEMENT]: restore });
  await waitFor("the zooms on the timeline", () => program.session.execute("return document.querySelectorAll('[data-testid=timeline-track] .bg-violet-400').length === 50"));

  // Scrubbing: the playhead dragged across the whole track in two seconds, one pointer move a frame,
  // as a hand drags it, while every frame's length is recorded.
  const { frames, work } = await program.session.executeAsync(
    `const done = arguments[0];
     const track = document.querySelector("[data-testid=timeline-track]");
     const box = track.getBoundingClientRect();
     const event = (type, x) => new PointerEvent(type, { bubbles: true, pointerId: 7, button: 0, buttons: 1, clientX: x, clientY: box.top + box.height / 2 });
     track.dispatchEvent(event("pointerdown", box.left + 2));
     const frames = [];
     const work = [];
     const start = performance.now();
     let last = start;
     const tick = (now) => {
       frames.push(now - last);
       last = now;
       const progress = Math.min(1, (now - start) / 2000);
       const before = performance.now();
       track.dispatchEvent(event("pointermove", box.left + 2 + (box.width - 4) * progress));
       queueMicrotask(() => work.push(performance.now() - before));
       if (progress < 1) requestAnimationFrame(tick);
       else { track.dispatchEvent(event("pointerup", box.right - 2)); done({ frames: frames.slice(1), work }); }
     };
     requestAnimationFrame(tick);`,
  );

  // The same frames with nothing happening, and a scrub with the video taken out, for comparison.
  const idle = await program.session.executeAsync(
    `const done = arguments[0]; const frames = []; let last = performance.now();
     const tick = (now) => { frames.push(now - last); last = now; if (frames.length < 60) requestAnimationFrame(tick); else done(frames.slice(1)); };
     requestAnimationFrame(tick);`,
  );
  console.log(`  idle frames: p50 ${percentile(idle, 50).toFixed(1)} ms, p95 ${percentile(idle, 95).toFixed(1)} ms`);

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

  console.log(`editor, ${minutes}-minute 1080p recording, 5000 captions, 50 zooms, 50 marks`);
  console.log(`  opening: first frame ${opening.frame?.toFixed(0)} ms, skeleton or timeline ${opening.skeleton?.toFixed(0)} ms, timeline ${opening.timeline?.toFixed(0)} ms, first video frame ${opening.video?.toFixed(0) ?? "never"} ms`);
  console.log(`  scrubbing: ${frames.length} frames, p50 ${percentile(frames, 50).toFixed(1)} ms, p95 ${percentile(frames, 95).toFixed(1)} ms, worst ${Math.max(...frames).toFixed(1)} ms`);
  console.log(`  page work per pointer move (event, render, commit): p50 ${percentile(work, 50).toFixed(2)} ms, p95 ${percentile(work, 95).toFixed(2)} ms`);
  console.log(`  seek to paint: p50 ${percentile(seeks, 50).toFixed(0)} ms, worst ${Math.max(...seeks).toFixed(0)} ms`);
} finally {
  await program.stop({ screenshot: false });
}
