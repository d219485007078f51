// How long the page waits for the host in the real program, its page open on the recorder screen:
// each start_recording from the page's call to its answer, and to the "recorder://state" event that
// says recording; then, while that recording runs and its events flow, cheap commands
// (get_recorder_state, get_app_status) timed the same way. Beside each the host's own part, from
// the request reaching the shell to the answer leaving it, and the hop from there to the page's
// main thread handing it over (the program's start-up trace marks). Each start is stopped and
// acknowledged before the next. Runs the real program under WebKitWebDriver on the X server and
// sound server it is given (run-bench.sh, or tests/own_session.sh); prints the figures with the
// machine's load, asserts nothing.
//
//   tests/own_session.sh node bench/recorder_start.mjs
//
// KOVANE_BENCH_ROUNDS: starts per launch (7). KOVANE_BENCH_PROGRAMS=before=/a/kovane-capture,
// after=/b/kovane-capture compares two builds, their launches taking turns (KOVANE_BENCH_LAUNCHES
// each, 2; a copied build needs the gstreamer-1.0/ folder beside it). KOVANE_BENCH_KEEP_WINDOW=1
// keeps the window up while recording (a minimised page runs late). KOVANE_BENCH_LEVELS=1 opens the
// Audio tab before each start, so the microphone's level meter sends ten events a second until
// the recording takes over.

import { readFileSync } from "node:fs";
import { join } from "node:path";
import { loadavg } from "node:os";

import { Program, programPath, waitFor, withSystemTray } from "../tests/e2e/lib/program.mjs";

const rounds = Number(process.env.KOVANE_BENCH_ROUNDS ?? 7);
const launches = Number(process.env.KOVANE_BENCH_LAUNCHES ?? 2);
const cheapCalls = 4;
const cheapCommands = ["get_recorder_state", "get_app_status"];
const settleMs = 3000;
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const median = (values) => (values.length ? [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)] : NaN);
const load = () => loadavg()[0];
const ms = (value) => (Number.isFinite(value) ? value.toFixed(0) : "-");

const programs = process.env.KOVANE_BENCH_PROGRAMS
  ? process.env.KOVANE_BENCH_PROGRAMS.split(",").map((entry) => {
      const [name, path] = entry.split("=");
      return { name, path };
    })
  : [{ name: "this build", path: programPath }];

// One call made from the page, timed there, with the time the recording state reached the page.
const timedCall = (program, cmd, args) =>
  program.session.executeAsync(
    `const [cmd, args, done] = arguments;
     const bridge = window.__KOVANE_BRIDGE__;
     let recordingAt = null;
     const start = performance.now();
     const callback = bridge.transformCallback((message) => {
       if (recordingAt === null && message.payload.state === "recording") recordingAt = performance.now() - start;
     });
     bridge.invoke("plugin:event|listen", { event: "recorder://state", target: { kind: "Any" }, handler: callback })
       .then((eventId) => {
         const sent = performance.now();
         const finish = (result) =>
           bridge.invoke("plugin:event|unlisten", { event: "recorder://state", eventId }).finally(() => done(result));
         return bridge.invoke(cmd, args).then(
           () => finish({ ok: true, answerMs: performance.now() - sent, recordingMs: recordingAt === null ? null : recordingAt - (sent - start) }),
           (rejection) => finish({ ok: false, rejection }));
       });`,
    cmd,
    args,
  );

// The host's part of each call of `command` (request in to answer out) and the hop from the answer
// to its hand-over on the main thread, from the trace marks the shell writes. Marks of builds that
// name no request are paired in order.
const hostTimes = (program, command) => {
  const host = [];
  const hop = [];
  const asked = new Map();
  const answered = new Map();
  const mark = new RegExp(`^kovane-startup (\\d+\\.\\d+) page (asks|answered|delivered) ${command}( #\\d+)?$`);
  for (const line of readFileSync(join(program.dir, "driver.log"), "utf8").split("\n")) {
    const found = mark.exec(line);
    if (!found) continue;
    const at = Number(found[1]) * 1000;
    const id = found[3] ?? "";
    if (found[2] === "asks") {
      asked.set(id, at);
    } else if (found[2] === "answered" && asked.has(id)) {
      host.push(at - asked.get(id));
      asked.delete(id);
      answered.set(id, at);
    } else if (found[2] === "delivered" && answered.has(id)) {
      hop.push(at - answered.get(id));
      answered.delete(id);
    }
  }
  return { host, hop };
};

const config = (display) => ({
  source: { type: "display", display_id: display.id },
  resolution: "1080p",
  fps: 30,
  quality: "medium",
  codec: "h264",
  container: "mp4",
  bitrate_kbps: null,
  keyframe_interval_seconds: 2.0,
  // Sound only where the test session's sound server is (tests/own_session.sh).
  system_audio: Boolean(process.env.KOVANE_TEST_SINK),
  microphone: Boolean(process.env.KOVANE_TEST_MICROPHONE),
  microphone_id: null,
  microphone_noise_reduction: false,
  show_cursor: true,
  smooth_cursor: false,
  cursor_track: true,
  title: null,
  camera: null,
  effects: null,
});

// One launch of one build: `rounds` starts, each with cheap calls while it records.
async function launch(entry, index, figures) {
  const program = await Program.start(`bench-recorder-start-${index}`, { binary: entry.path });
  try {
    await program.completeOnboarding();
    if (process.env.KOVANE_BENCH_KEEP_WINDOW) {
      await program.updateSettings((s) => ({ ...s, recording: { ...s.recording, hide_app_while_recording: false } }));
    }
    const display = (await program.invoke("list_displays")).value[0];
    const showRecorder = async () => {
      await program.goTo("#/record/screen");
      if (process.env.KOVANE_BENCH_LEVELS) {
        const tab = await waitFor("the Audio tab", () => program.session.findByText("[role=tab]", "Audio"));
        await program.session.click(tab);
      }
      await sleep(settleMs);
    };
    await showRecorder();
    for (let round = 0; round < rounds; round++) {
      const started = await timedCall(program, "start_recording", { config: config(display) });
      if (!started.ok) throw new Error(`start_recording failed: ${JSON.stringify(started.rejection)}`);
      figures.start.push(started.answerMs);
      figures.recording.push(started.recordingMs ?? started.answerMs);
      figures.loads.push(load());
      const cheap = [];
      await sleep(1000);
      for (let call = 0; call < cheapCalls; call++) {
        for (const command of cheapCommands) {
          const answered = await timedCall(program, command, {});
          if (!answered.ok) throw new Error(`${command} failed: ${JSON.stringify(answered.rejection)}`);
          figures[command].push(answered.answerMs);
          cheap.push(`${command} ${ms(answered.answerMs)}`);
          await sleep(150);
        }
      }
      console.log(
        `${entry.name}, start ${round + 1}: answered in ${ms(started.answerMs)} ms, recording after ` +
          `${ms(started.recordingMs)} ms; while recording ${cheap.join(", ")} ms (load ${load().toFixed(1)})`,
      );
      const stopped = await program.invoke("stop_recording");
      if (!stopped.ok) throw new Error(`stop_recording failed: ${JSON.stringify(stopped.rejection)}`);
      await program.invoke("acknowledge_recorder");
      await showRecorder();
    }
    const log = readFileSync(join(program.dir, "driver.log"), "utf8");
    figures.levels += (log.match(/page delivered event audio:\/\/level/g) ?? []).length;
    for (const command of ["start_recording", ...cheapCommands]) {
      const { host, hop } = hostTimes(program, command);
      figures.host[command].push(...host);
      figures.hop[command].push(...hop);
    }
  } finally {
    await program.stop({ screenshot: false });
  }
}

process.env.KOVANE_STARTUP_TRACE = "1";
// With a tray on the desktop, as a user's session has one: every state change also rebuilds its menu.
await withSystemTray(async () => {
  const all = programs.map(() => ({
    start: [],
    recording: [],
    loads: [],
    levels: 0,
    ...Object.fromEntries(cheapCommands.map((c) => [c, []])),
    host: Object.fromEntries(["start_recording", ...cheapCommands].map((c) => [c, []])),
    hop: Object.fromEntries(["start_recording", ...cheapCommands].map((c) => [c, []])),
  }));
  // The builds take turns, in the other order on every second launch, so that a change of the
  // machine's load falls on both alike.
  let index = 0;
  for (let turn = 0; turn < launches; turn++) {
    const order = programs.map((_, i) => i);
    if (turn % 2) order.reverse();
    for (const i of order) await launch(programs[i], index++, all[i]);
  }
  for (const [i, entry] of programs.entries()) {
    const f = all[i];
    const part = (command) =>
      `host part ${ms(median(f.host[command]))}, main-thread hop ${ms(median(f.hop[command]))}`;
    console.log(
      `${entry.name}: start_recording median answer ${ms(median(f.start))} ms, recording state ` +
        `${ms(median(f.recording))} ms (${part("start_recording")}) over ${f.start.length} starts; ` +
        cheapCommands.map((c) => `${c} median ${ms(median(f[c]))} ms (${part(c)})`).join("; ") +
        (f.levels ? `; ${f.levels} level events` : "") +
        `; load median ${median(f.loads).toFixed(1)}, now ${loadavg().map((v) => v.toFixed(1)).join(" ")}`,
    );
  }
});
