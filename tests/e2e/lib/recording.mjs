// A recording made by the running program's own recorder, as a user's is: its real file (written by
// the recorder, fragments and all, then finished) and its library row. A tone played into the test's
// null sink gives it a sound track.

import { execFile, spawn } from "node:child_process";
import { join } from "node:path";
import { promisify } from "node:util";

import { waitFor } from "./program.mjs";

const run = promisify(execFile);

// A tone played into the test's null sink, whose monitor is the system sound the program records;
// answers the function that stops it.
export async function playTone(program, seconds, frequency = 660) {
  const wav = join(program.dir, "tone.wav");
  await run("ffmpeg", ["-v", "error", "-y", "-f", "lavfi", "-i", `sine=frequency=${frequency}:sample_rate=48000:duration=${seconds}`, wav]);
  const player = spawn("paplay", [`--device=${process.env.KOVANE_TEST_SINK}`, wav], { stdio: "ignore" });
  return () => player.kill();
}

async function invokeOk(program, command, args) {
  const answer = await program.invoke(command, args);
  if (!answer.ok) throw new Error(`${command} failed: ${JSON.stringify(answer.rejection)}`);
  return answer.value;
}

// Starts recording `rect` on the first display (the whole display without one) with the system
// sound.
export async function startRecording(program, { rect = null, title }) {
  const display = (await invokeOk(program, "list_displays"))[0];
  const source = rect ? { type: "area", display_id: display.id, rect } : { type: "display", display_id: display.id };
  const config = {
    source,
    resolution: "auto",
    fps: 30,
    quality: "high",
    codec: "h264",
    container: "mp4",
    bitrate_kbps: null,
    keyframe_interval_seconds: 2,
    system_audio: true,
    microphone: false,
    microphone_id: null,
    microphone_noise_reduction: false,
    show_cursor: false,
    title,
    effects: null,
    camera: null,
  };
  await invokeOk(program, "start_recording", { config });
}

// Records `seconds` as startRecording does and answers the finished recording, whose page the
// program opens. The recorder's own elapsed time says when to stop.
export async function recordThroughProgram(program, { seconds, rect = null, title = "Playback take" }) {
  const stopTone = await playTone(program, seconds + 30);
  try {
    await startRecording(program, { rect, title });
    const recorderState = () => invokeOk(program, "get_recorder_state");
    // The recorder counts its own time; the bound only keeps a stuck recorder from holding the run.
    await waitFor(`${seconds} s recorded`, async () => (await recorderState()).elapsed_seconds >= seconds, {
      timeoutMs: seconds * 4000,
      intervalMs: 500,
    });
    await invokeOk(program, "stop_recording");
    // The page opens the finished recording's page, as after a recording made from the recorder.
    return await program.finishedRecording();
  } finally {
    stopTone();
  }
}
