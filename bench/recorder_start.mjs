// How long start_recording takes in the real program, its page open on the recorder screen: from
// the page's call to its answer, and to the "recorder://state" event that says recording; beside
// them the host's own part, from the request reaching the shell to the answer leaving it (the
// program's start-up trace marks). Each start is stopped and acknowledged before the next. Runs the real program under WebKitWebDriver
// on the X server and sound server it is given (run-bench.sh, or tests/own_session.sh); prints
// the figures with the machine's load, asserts nothing.
//
//   tests/own_session.sh node bench/recorder_start.mjs

import { readFileSync } from "node:fs";
import { join } from "node:path";
import { loadavg } from "node:os";

import { Program, withSystemTray } from "../tests/e2e/lib/program.mjs";

const rounds = Number(process.env.KOVANE_BENCH_ROUNDS ?? 7);
const settleMs = 3000;
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const load = () => loadavg().map((v) => v.toFixed(1)).join(" ");

// The call made from the page, timed there, with the time the recording state reached the page.
const timedStart = (program, config) =>
  program.session.executeAsync(
    `const [config, done] = arguments;
     const bridge = window.__KOVANE_BRIDGE__;
     let recordingAt = null;
     const start = performance.now();
     const callback = bridge.transformCallback((message) => {
       if (recordingAt === null && message.payload.state === "recording") recordingAt = performance.now() - start;
     });
     bridge.invoke("plugin:event|listen", { event: "recorder://state", target: { kind: "Any" }, handler: callback })
       .then(() => {
         const sent = performance.now();
         return bridge.invoke("start_recording", { config }).then(
           (value) => done({ ok: true, answerMs: performance.now() - sent, recordingAt: recordingAt === null ? null : recordingAt - (sent - start), state: value.state }),
           (rejection) => done({ ok: false, rejection }));
       });`,
    config,
  );

// The host's part of each start, from the trace marks the shell writes around a page's request.
const hostTimes = (program) => {
  const times = [];
  let asked = null;
  for (const line of readFileSync(join(program.dir, "driver.log"), "utf8").split("\n")) {
    const mark = /^kovane-startup (\d+\.\d+) page (asks|answered) start_recording/.exec(line);
    if (!mark) continue;
    if (mark[2] === "asks") asked = Number(mark[1]);
    else if (asked !== null) times.push((Number(mark[1]) - asked) * 1000);
  }
  return times;
};

process.env.KOVANE_STARTUP_TRACE = "1";
// With a tray on the desktop, as a user's session has one: every state change also rebuilds its menu.
await withSystemTray(async () => {
  const program = await Program.start("bench-recorder-start");
  try {
    await program.completeOnboarding();
    // KOVANE_BENCH_KEEP_WINDOW=1: the window stays up while recording (a minimised page runs late).
    if (process.env.KOVANE_BENCH_KEEP_WINDOW) {
      await program.updateSettings((s) => ({ ...s, recording: { ...s.recording, hide_app_while_recording: false } }));
    }
    const display = (await program.invoke("list_displays")).value[0];
    await program.goTo("#/record/screen");
    await sleep(settleMs);
    const config = {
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
    };
    const answers = [];
    const recordings = [];
    for (let round = 0; round < rounds; round++) {
      const started = await timedStart(program, config);
      if (!started.ok) throw new Error(`start_recording failed: ${JSON.stringify(started.rejection)}`);
      answers.push(started.answerMs);
      recordings.push(started.recordingAt ?? started.answerMs);
      console.log(
        `start ${round + 1}: answered in ${started.answerMs.toFixed(0)} ms, recording after ` +
          `${(started.recordingAt ?? NaN).toFixed(0)} ms (load ${load()})`,
      );
      await sleep(1500);
      const stopped = await program.invoke("stop_recording");
      if (!stopped.ok) throw new Error(`stop_recording failed: ${JSON.stringify(stopped.rejection)}`);
      await program.invoke("acknowledge_recorder");
      await program.goTo("#/record/screen");
      await sleep(settleMs);
    }
    const host = hostTimes(program);
    console.log(
      `start_recording: median answer ${median(answers).toFixed(0)} ms, median recording state ` +
        `${median(recordings).toFixed(0)} ms, host part ${host.map((ms) => ms.toFixed(0)).join(" ")} ms ` +
        `(median ${median(host).toFixed(0)}) over ${rounds} starts (load ${load()})`,
    );
  } finally {
    await program.stop({ screenshot: false });
  }
});
