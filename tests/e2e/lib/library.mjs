// The program's own library, filled from outside for the library screens: rows written into its
// real SQLite file with the sqlite3 shell, and short real clips made with ffmpeg.

import { execFile, spawn } from "node:child_process";
import { copyFileSync, existsSync, mkdirSync, readdirSync } from "node:fs";
import { basename, join } from "node:path";
import { promisify } from "node:util";

import { scaled } from "./pace.mjs";

const run = promisify(execFile);

export function libraryDatabase(program) {
  const data = program.env.XDG_DATA_HOME;
  for (const name of readdirSync(data)) {
    const file = join(data, name, "library.sqlite3");
    if (existsSync(file)) return file;
  }
  throw new Error(`no library database under ${data}`);
}

const quote = (value) => {
  if (value === null || value === undefined) return "NULL";
  if (typeof value === "number") return String(value);
  if (typeof value === "boolean") return value ? "1" : "0";
  return `'${String(value).replaceAll("'", "''")}'`;
};

export function sql(program, text) {
  return new Promise((resolve, reject) => {
    const child = spawn("sqlite3", ["-bail", "-cmd", `.timeout ${scaled(5000)}`, libraryDatabase(program)], {
      stdio: ["pipe", "pipe", "pipe"],
    });
    let out = "";
    let err = "";
    child.stdout.on("data", (d) => (out += d));
    child.stderr.on("data", (d) => (err += d));
    child.on("error", reject);
    child.on("exit", (code) => (code === 0 ? resolve(out) : reject(new Error(`sqlite3 failed (${code}): ${err}`))));
    child.stdin.end(text);
  });
}

// Each row: {id, file_path, title, created_at, ...} with the database's own column names.
export async function insertRecordings(program, rows) {
  if (rows.length === 0) return;
  const columns = Object.keys(rows[0]);
  const lines = ["BEGIN;"];
  for (const row of rows) {
    lines.push(`INSERT INTO recordings (${columns.join(", ")}) VALUES (${columns.map((c) => quote(row[c])).join(", ")});`);
  }
  lines.push("COMMIT;");
  await sql(program, lines.join("\n"));
}

// A clip with moving colour bars and a tone, regular (not fragmented) MP4.
export async function makeClip(path, seconds = 3) {
  await run(
    "ffmpeg",
    [
      "-v", "error", "-y",
      "-f", "lavfi", "-i", `testsrc2=size=640x360:rate=30:duration=${seconds}`,
      "-f", "lavfi", "-i", `sine=frequency=440:sample_rate=48000:duration=${seconds}`,
      "-c:v", "libx264", "-pix_fmt", "yuv420p", "-c:a", "aac", "-movflags", "+faststart", path,
    ],
    { timeout: scaled(60000) },
  );
}

// The facts ffprobe reads from a file: duration, size of the picture, frame rate, codecs.
export async function probe(path) {
  const { stdout } = await run("ffprobe", ["-v", "error", "-print_format", "json", "-show_format", "-show_streams", path]);
  const json = JSON.parse(stdout);
  const video = json.streams.find((s) => s.codec_type === "video");
  const audio = json.streams.find((s) => s.codec_type === "audio");
  const [num, den] = (video?.avg_frame_rate ?? "0/1").split("/").map(Number);
  return {
    duration: Number(json.format.duration),
    size: Number(json.format.size),
    width: video?.width,
    height: video?.height,
    fps: den ? num / den : 0,
    videoCodec: video?.codec_name,
    audioCodec: audio?.codec_name ?? null,
  };
}

export const isoTime = (date) => date.toISOString().replace(/(\.\d{3})\d*Z$/, "$1Z");

// A clip of `seconds` with a tone, made in the program's recordings folder and stored in its library
// as a finished recording with the facts ffprobe reads from it.
export async function addClipRecording(program, { id, title, seconds = 12 }) {
  const path = join(await recordingsFolder(program), `${title}.mp4`);
  await makeClip(path, seconds);
  const facts = await insertRecordingOf(program, path, { id, title, bitrate: 1_000_000, microphone: false });
  return { path, facts };
}

// A copy of a movie made elsewhere (a bench's own recording) in the library, as the recorder leaves one.
export async function addFileRecording(program, source, { id, title, microphone = false }) {
  const path = join(await recordingsFolder(program), basename(source));
  copyFileSync(source, path);
  return insertRecordingOf(program, path, { id, title, bitrate: 5_000_000, microphone });
}

async function recordingsFolder(program) {
  const folder = (await program.invoke("get_settings")).value.storage.recordings_dir;
  mkdirSync(folder, { recursive: true });
  return folder;
}

async function insertRecordingOf(program, path, { id, title, bitrate, microphone }) {
  const facts = await probe(path);
  const now = isoTime(new Date());
  await insertRecordings(program, [
    {
      id, file_path: path, title, duration: facts.duration, width: facts.width, height: facts.height, fps: facts.fps,
      codec: facts.videoCodec, bitrate, file_size: facts.size, audio_enabled: 1, microphone_enabled: microphone ? 1 : 0,
      camera_enabled: 0, favorite: 0, status: "completed", created_at: now, updated_at: now,
    },
  ]);
  return facts;
}
