// An export as the user times it: in the running program's editor, from the click on the export
// dialog's Export to "Export complete" on the page with the file in its folder, beside the ffmpeg
// tool encoding the same recording with the same x264 and AAC settings. The two take turns; each
// figure comes with the load seen before it, and ours with the CPU time of the program and its web
// processes. The recording is one the program made (KOVANE_BENCH_RECORDING, by default the moving
// minute that recording_export_bench keeps); the page paints as a user's session does
// (KOVANE_AUTOMATION_PAINT=user). Two cases: "plain" (no edits) and "edited" (a trim from 5 s, a cut
// of 20-25 s, 30-50 s at twice the speed, a zoom and a title, restored in the editor from kept edits,
// against ffmpeg encoding as long a part plainly from 5 s); KOVANE_BENCH_CASES keeps some of them.
// KOVANE_BENCH_RUNS sets the runs (3 unless given). Asserts nothing.
//
//   tests/own_session.sh node bench/export_from_page.mjs

import { spawnSync } from "node:child_process";
import { copyFileSync, existsSync, mkdirSync, readdirSync, readFileSync, rmSync } from "node:fs";
import { loadavg, tmpdir } from "node:os";
import { join } from "node:path";

import { insertRecordings, isoTime } from "../tests/e2e/lib/library.mjs";
import { descendantsOf, Program, waitFor } from "../tests/e2e/lib/program.mjs";

process.env.KOVANE_AUTOMATION_PAINT ??= "user";
const source = process.env.KOVANE_BENCH_RECORDING ?? join(tmpdir(), "kovane-recording-export-bench", "moving.mp4");
const runs = Number(process.env.KOVANE_BENCH_RUNS ?? 3);
const cases = (process.env.KOVANE_BENCH_CASES ?? "plain,edited").split(",").map((name) => name.trim());
const id = "56565656-5656-4565-8565-565656565656";
const ticks = 100; // clock ticks a second, as /proc counts CPU time

const load = () => loadavg()[0];
const median = (values) => {
  const sorted = [...values].sort((a, b) => a - b);
  const n = sorted.length;
  return n === 0 ? 0 : n % 2 ? sorted[(n - 1) / 2] : (sorted[n / 2 - 1] + sorted[n / 2]) / 2;
};

// CPU seconds of these processes so far (user and system, fields 14 and 15 of their stat lines).
function cpuOf(pids) {
  let total = 0;
  for (const pid of pids) {
    try {
      const text = readFileSync(`/proc/${pid}/stat`, "utf8");
      const fields = text.slice(text.lastIndexOf(")") + 2).split(" ");
      total += Number(fields[11]) + Number(fields[12]);
    } catch {
      // gone meanwhile
    }
  }
  return total / ticks;
}

// This process's waited-for children's CPU seconds (fields 16 and 17).
function childrenCpu() {
  const text = readFileSync("/proc/self/stat", "utf8");
  const fields = text.slice(text.lastIndexOf(")") + 2).split(" ");
  return (Number(fields[13]) + Number(fields[14])) / ticks;
}

function probeSeconds(file) {
  const out = spawnSync("ffprobe", ["-v", "error", "-show_entries", "format=duration", "-of", "csv=p=0", file], { encoding: "utf8" });
  return Number(out.stdout.trim());
}

// The edited case's edits for a recording of `seconds`, and how long its export comes out.
function editsFor(seconds) {
  const edit = {
    start: 5,
    end: seconds,
    splits: [20, 25],
    cuts: [{ start: 20, end: 25 }],
    speed_regions: [{ start: 30, end: 50, speed: 2 }],
    zooms: [{ start: 10, end: 18, rect: { x: 0.25, y: 0.25, width: 0.5, height: 0.5 }, easing: "smooth" }],
    titles: [{ id: "bench-title", text: "Weekly review", start: 0, end: 4, position: "top", size: "large" }],
  };
  return { edit, out: seconds - 5 - 5 - 10 };
}

function ffmpegRun(input, output, part) {
  rmSync(output, { force: true });
  const cpu = childrenCpu();
  const start = performance.now();
  const range = part ? ["-ss", String(part.from), "-t", String(part.seconds)] : [];
  spawnSync(
    "ffmpeg",
    ["-nostdin", "-v", "error", "-y", ...range, "-i", input, "-c:v", "libx264", "-preset", "fast", "-crf", "21", "-profile:v", "high", "-g", "60",
      "-pix_fmt", "yuv420p", "-c:a", "aac", "-b:a", "160k", "-ar", "48000", "-ac", "2", "-movflags", "+faststart", output],
    { stdio: "ignore" },
  );
  return { wall: (performance.now() - start) / 1000, cpu: childrenCpu() - cpu, ok: existsSync(output) };
}

// Opens the export dialog, presses its Export and waits on the page for "Export complete". With
// `draft`, the editor first restores those kept edits, as a user back at an edit does.
async function pageRun(program, folder, draft, expected) {
  const before = new Set(readdirSync(folder));
  await program.invoke("save_edit_draft", { recording_id: id, draft: draft ?? null });
  await program.goTo(`#/editor/${id}`);
  await program.waitForText("Non-destructive", 60000);
  if (draft) {
    const offer = "[data-testid=draft-offer]";
    await program.session.click(await waitFor("the Restore button", () => program.session.findByText(`${offer} button`, "Restore")));
    await waitFor("the kept edits restored", async () => (await program.session.execute(`return document.querySelector("${offer}")`)) === null);
  }
  await program.session.click(await program.session.findByText("button", "Export"));
  await program.waitForText("Export Recording");
  const button = await waitFor("the dialog's Export button", () =>
    program.session.execute("return [...document.querySelectorAll('[role=dialog] button')].find((b) => b.textContent.trim() === 'Export') ?? null"),
  );
  const pids = [program.pid, ...descendantsOf(program.pid)];
  const cpu = cpuOf(pids);
  const perProcess = new Map(pids.map((pid) => [pid, cpuOf([pid])]));
  const start = performance.now();
  await program.session.click(Object.values(button)[0]);
  // The page watches for the end itself, so the driver's round trips take nothing from the export.
  await program.session.executeAsync(
    `const done = arguments[0];
     // The dialog's own card: a notice of an earlier run may still be on the page.
     const ended = () => {
       const text = document.querySelector("[role=dialog]")?.innerText ?? "";
       return text.includes("Export complete") || text.includes("Export failed");
     };
     if (ended()) return done();
     const observer = new MutationObserver(() => { if (ended()) { observer.disconnect(); done(); } });
     observer.observe(document.body, { subtree: true, childList: true, characterData: true });`,
  );
  const wall = (performance.now() - start) / 1000;
  const used = cpuOf([...new Set([...pids, ...descendantsOf(program.pid)])]) - cpu;
  if (process.env.KOVANE_BENCH_DETAIL) {
    for (const pid of pids) {
      const comm = readFileSync(`/proc/${pid}/comm`, "utf8").trim();
      console.log(`    ${comm} (${pid}): ${(cpuOf([pid]) - perProcess.get(pid)).toFixed(1)} s CPU`);
    }
  }
  const made = readdirSync(folder).filter((name) => !before.has(name) && name.endsWith(".mp4"));
  // The edited export is as long as its edits make it: they were the ones exported.
  const lengthRight = made.length === 1 && (expected === undefined || Math.abs(probeSeconds(join(folder, made[0])) - expected) < 0.5);
  const ok = (await program.session.execute("return document.querySelector('[role=dialog]')?.innerText ?? ''")).includes("Export complete") && lengthRight;
  for (const name of made) rmSync(join(folder, name), { force: true });
  // The next run starts from a fresh editor, with no finished job in its dialog.
  await program.goTo("#/recordings");
  return { wall, cpu: used, ok };
}

if (!existsSync(source)) {
  console.log(`no recording at ${source}: run build/bench/recording_export_bench first or set KOVANE_BENCH_RECORDING`);
  process.exit(0);
}
const program = await Program.start("bench-export-page");
program.session.timeoutMs = 1200000;
try {
  await program.session.command("POST", "/timeouts", { script: 1200000 });
  await program.completeOnboarding();
  const folder = (await program.invoke("get_settings")).value.storage.recordings_dir;
  mkdirSync(folder, { recursive: true });
  const file = join(folder, "Bench take.mp4");
  copyFileSync(source, file);
  const seconds = probeSeconds(file);
  const now = isoTime(new Date());
  await insertRecordings(program, [
    {
      id, file_path: file, title: "Bench take", duration: seconds, width: 1920, height: 1080, fps: 30, codec: "h264", bitrate: 8_000_000,
      file_size: 1, audio_enabled: 1, microphone_enabled: 1, camera_enabled: 0, favorite: 0, status: "completed", created_at: now, updated_at: now,
    },
  ]);
  const theirs = join(program.dir, "ffmpeg.mp4");
  const edited = editsFor(seconds);
  const plans = [
    { name: "plain", title: "no edits", aim: 1.0 },
    {
      name: "edited",
      title: `trim, cut, 2x part, zoom, title; ${edited.out.toFixed(1)} s out; ffmpeg: -ss 5 -t ${edited.out.toFixed(1)}`,
      draft: { duration: seconds, edit: edited.edit },
      part: { from: 5, seconds: edited.out },
      aim: 1.1,
    },
  ].filter((plan) => cases.includes(plan.name));
  // Every case in each round, ours and ffmpeg in turns, so a change of the machine's load falls on all alike.
  const sides = new Map(plans.map((plan) => [plan.name, { ours: [], ffmpeg: [] }]));
  for (let i = 0; i < runs; i += 1) {
    for (const plan of plans) {
      const order = i % 2 === 0 ? ["ours", "ffmpeg"] : ["ffmpeg", "ours"];
      for (const side of order) {
        const before = load();
        const run = side === "ours" ? await pageRun(program, folder, plan.draft, plan.part?.seconds) : ffmpegRun(file, theirs, plan.part);
        sides.get(plan.name)[side].push({ ...run, load: before });
      }
    }
  }
  console.log(`export from the page, ${seconds.toFixed(1)} s 1080p recording (${source}), 1080p preset, ${runs} runs in turns`);
  for (const plan of plans) {
    const { ours, ffmpeg } = sides.get(plan.name);
    console.log(` ${plan.name} (${plan.title})`);
    for (const [name, list] of Object.entries({ ours, ffmpeg })) {
      const loads = list.map((r) => r.load.toFixed(0)).join(" ");
      const failed = list.some((r) => !r.ok) ? "  (failed)" : "";
      console.log(`  ${name.padEnd(7)} median ${median(list.map((r) => r.wall)).toFixed(1)} s wall, ${median(list.map((r) => r.cpu)).toFixed(1)} s CPU, load ${loads}${failed}`);
    }
    const ratio = (field) => (median(ours.map((r) => r[field])) / median(ffmpeg.map((r) => r[field]))).toFixed(2);
    console.log(`  ours / ffmpeg: wall ${ratio("wall")}x, CPU ${ratio("cpu")}x (aim: at most ${plan.aim.toFixed(1)}x wall)`);
  }
} finally {
  await program.stop({ screenshot: false });
}
