// How soon the picture and the clock move after Play, on a recording's page and in the editor, for a
// long recording the program made: the first Play after the page has rested loaded (a user reading
// it), a seek while playing, and (in the editor) Play after a pause and a seek. "Clock" is the video's
// own time moving past where it stood; "picture" is a frame from then on reaching the screen
// (requestVideoFrameCallback). Runs the real program under WebKitWebDriver; needs a sound server
// (run-bench.sh runs it on an X server and a sound server of its own). Prints the figures with the
// machine's load, asserts nothing.
//
//   KOVANE_BENCH_RECORDING=path   a recording the program made (its real file, e.g. from
//                                 ../shared/tools/real-recording.sh); otherwise one is recorded
//                                 through the program: KOVANE_BENCH_MINUTES (10) of a moving screen
//   KOVANE_BENCH_TRIALS (10)      tries of each measure;  KOVANE_BENCH_REST_MS (3000) rest before Play

import { spawn } from "node:child_process";
import { loadavg } from "node:os";

import { addFileRecording } from "../tests/e2e/lib/library.mjs";
import { Program, waitFor } from "../tests/e2e/lib/program.mjs";
import { recordThroughProgram } from "../tests/e2e/lib/recording.mjs";
import { ELEMENT } from "../tests/e2e/lib/webdriver.mjs";

const trials = Number(process.env.KOVANE_BENCH_TRIALS ?? 10);
const restMs = Number(process.env.KOVANE_BENCH_REST_MS ?? 3000);
const minutes = Number(process.env.KOVANE_BENCH_MINUTES ?? 10);
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

const percentile = (values, p) => {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.min(sorted.length - 1, Math.floor((p / 100) * sorted.length))];
};
const load = () => `(load ${loadavg()[0].toFixed(1)})`;
const spread = (values) =>
  values.length === 0 ? "none" : `p50 ${percentile(values, 50).toFixed(0)}, p95 ${percentile(values, 95).toFixed(0)}, worst ${Math.max(...values).toFixed(0)}`;

// A recording of the given file in the program's library, as the recorder leaves one.
async function addRecording(program, path) {
  const id = "88888888-8888-4888-8888-888888888888";
  const facts = await addFileRecording(program, path, { id, title: "Bench take", microphone: true });
  return { id, duration: facts.duration, width: facts.width, height: facts.height };
}

// Moving pictures over the whole screen while the program records it.
async function recordMovingScreen(program) {
  const player = spawn("ffplay", ["-loglevel", "quiet", "-noborder", "-left", "0", "-top", "0", "-x", "1920", "-y", "1080", "-an", "-f", "lavfi", "testsrc2=size=1920x1080:rate=30"], {
    env: program.env,
    stdio: "ignore",
  });
  try {
    await sleep(1500);
    const recording = await recordThroughProgram(program, { seconds: minutes * 60 });
    return { id: recording.id, duration: recording.duration_seconds, width: recording.width, height: recording.height };
  } finally {
    player.kill();
  }
}

// Does `action` in the page (a click is a real one, as a user's) and answers, in ms from it, when
// the clock and the picture moved on from `from` (the time it stood at, or the seek's target).
async function measure(program, action) {
  const button = await program.session.execute(
    `const [action] = arguments;
     const video = document.querySelector("video");
     const result = { clock: null, picture: null };
     window.measured = null;
     let from = video.currentTime;
     let start = null;
     const finish = () => { if (result.clock !== null && result.picture !== null) { clearInterval(timer); window.measured = result; } };
     const frame = (now, meta) => {
       // A later picture from where it stood (a seek back leaves later ones from before it on screen).
       if (start !== null && meta.mediaTime > from + 0.02 && meta.mediaTime < from + 5) { result.picture = performance.now() - start; finish(); }
       else video.requestVideoFrameCallback(frame);
     };
     // Timers, not animation frames: a busy page draws seldom, and the clock is what is measured.
     const timer = setInterval(() => {
       if (start === null) return;
       if (result.clock === null && !video.seeking && video.currentTime > from + 0.02) { result.clock = performance.now() - start; finish(); }
       if (performance.now() - start > 60000) { clearInterval(timer); window.measured = { ...result, gaveUp: true }; }
     }, 4);
     video.requestVideoFrameCallback(frame);
     if (action.kind === "seek") {
       start = performance.now();
       from = action.to;
       video.currentTime = action.to;
       return null;
     }
     document.addEventListener("click", () => { start = performance.now(); }, { capture: true, once: true });
     return [...document.querySelectorAll(action.css)].find((b) => !b.disabled && (!action.text || b.textContent.trim() === action.text));`,
    action,
  );
  if (button) await program.session.click(button[ELEMENT]);
  return waitFor("the measure", () => program.session.execute("return window.measured"), { timeoutMs: 90000, intervalMs: 50 });
}

const videoReady = (program) =>
  waitFor("the video's picture", () => program.session.execute("const v = document.querySelector('video'); return !!v && v.readyState >= 2 && !v.seeking"), {
    timeoutMs: 120000,
  });

// Opens the screen afresh (a new media element) at `at` seconds.
async function openAt(program, screen, id, at) {
  await program.goTo("#/recordings");
  if (screen === "page") {
    await program.goTo(`#/recordings/${id}?t=${at.toFixed(2)}`);
  } else {
    await program.goTo(`#/editor/${id}`);
    await program.waitForText("Non-destructive");
  }
  await videoReady(program);
  if (screen === "editor") await program.session.execute("const v = document.querySelector('video'); v.currentTime = arguments[0];", at);
  await waitFor("the start time", () => program.session.execute("const v = document.querySelector('video'); return !v.seeking && Math.abs(v.currentTime - arguments[0]) < 0.1", at), { timeoutMs: 60000 });
}

const play = { page: { kind: "click", css: "button", text: "Play" }, editor: { kind: "click", css: "button[aria-label='Play']" } };
const pause = { page: "button[aria-label='Pause']", editor: "button[aria-label='Pause']" };

async function run(program, recording, screen) {
  const first = { clock: [], picture: [] };
  const sought = { clock: [], picture: [] };
  const resumed = { clock: [], picture: [] };
  const add = (into, r) => {
    if (r.gaveUp) console.log(`  gave up after 60 s: ${JSON.stringify(r)}`);
    if (r.clock !== null) into.clock.push(r.clock);
    if (r.picture !== null) into.picture.push(r.picture);
  };
  const span = recording.duration - 10;
  const started = load();
  for (let trial = 0; trial < trials; trial += 1) {
    await openAt(program, screen, recording.id, 2 + Math.random() * span);
    await sleep(restMs);
    add(first, await measure(program, play[screen]));
    await sleep(1000);
    add(sought, await measure(program, { kind: "seek", to: 2 + Math.random() * span }));
    await sleep(1000);
    if (screen === "editor") {
      // The button, as a user pauses; the element itself if playback stopped on its own meanwhile.
      await program.session.execute("const b = document.querySelector(arguments[0]); if (b) b.click(); else document.querySelector('video').pause();", pause[screen]);
      await waitFor("paused", () => program.session.execute("return document.querySelector('video').paused"));
      await program.session.execute("document.querySelector('video').currentTime = arguments[0]", 2 + Math.random() * span);
      await waitFor("the seek", () => program.session.execute("return !document.querySelector('video').seeking"), { timeoutMs: 60000 });
      add(resumed, await measure(program, play[screen]));
    }
  }
  console.log(`${screen === "page" ? "recording's page" : "editor"} ${started} … ${load()}`);
  console.log(`  Play after ${restMs} ms loaded: clock ${spread(first.clock)}; picture ${spread(first.picture)} ms`);
  console.log(`  seek while playing: clock ${spread(sought.clock)}; picture ${spread(sought.picture)} ms`);
  if (screen === "editor") console.log(`  Play after a pause and a seek: clock ${spread(resumed.clock)}; picture ${spread(resumed.picture)} ms`);
}

const program = await Program.start("bench-playback");
try {
  await program.completeOnboarding();
  const recording = process.env.KOVANE_BENCH_RECORDING
    ? await addRecording(program, process.env.KOVANE_BENCH_RECORDING)
    : await recordMovingScreen(program);
  console.log(`playback start, ${(recording.duration / 60).toFixed(1)}-minute ${recording.width}×${recording.height} recording with sound, ${trials} tries each`);
  await run(program, recording, "page");
  await run(program, recording, "editor");
} finally {
  await program.stop({ screenshot: false });
}
