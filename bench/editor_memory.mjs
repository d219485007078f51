// What the web process keeps of each visit to the editor, in the running program: an 8 s 1080p
// recording opened in the editor from its page ("Edit") and left again ("Back"), ten times, and ten
// times Edit -> Export -> Done -> Back. After each visit, once the page has rested (5 s), it prints the
// web process's resident memory (with its anonymous and file-backed parts) and the host's, with the
// load; then the growth from the second visit to the last (the goal: within 40 MB), and the web
// process after a rest on Home. Each scenario runs in a program of its own. Asserts nothing.
//
//   tests/own_session.sh node bench/editor_memory.mjs
//
//   KOVANE_BENCH_RECORDING=path     a recording to open (by default an 8 s 1080p clip made with ffmpeg)
//   KOVANE_BENCH_SCENARIOS          "visits,exports" (the default) or either one
//   KOVANE_BENCH_VISITS (10)        visits of each scenario;  KOVANE_BENCH_REST_MS (5000) rest before a reading
//   KOVANE_BENCH_HOME_REST_MS (30000) the rest on Home at the end
//   KOVANE_BENCH_PROGRAMS=before=/a/kovane-capture,after=/b/kovane-capture  compares two builds, each
//                                   scenario run by one and then the other (a copied build needs the
//                                   gstreamer-1.0/ folder beside it)

import { execFile } from "node:child_process";
import { existsSync, mkdirSync, readFileSync } from "node:fs";
import { loadavg, tmpdir } from "node:os";
import { join, resolve } from "node:path";
import { promisify } from "node:util";

import { addFileRecording } from "../tests/e2e/lib/library.mjs";
import { descendantsOf, Program, programPath, waitFor } from "../tests/e2e/lib/program.mjs";

process.env.KOVANE_AUTOMATION_PAINT ??= "user";
const run = promisify(execFile);
const visits = Number(process.env.KOVANE_BENCH_VISITS ?? 10);
const restMs = Number(process.env.KOVANE_BENCH_REST_MS ?? 5000);
const homeRestMs = Number(process.env.KOVANE_BENCH_HOME_REST_MS ?? 30000);
const scenarios = (process.env.KOVANE_BENCH_SCENARIOS ?? "visits,exports").split(",").map((name) => name.trim());
const programs = process.env.KOVANE_BENCH_PROGRAMS
  ? process.env.KOVANE_BENCH_PROGRAMS.split(",").map((entry) => {
      const [name, path] = entry.split("=");
      return { name, path: resolve(path) };
    })
  : [{ name: "this build", path: programPath }];
const id = "91919191-9191-4919-8919-919191919191";
const goalMB = 40;
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
const load = () => loadavg()[0].toFixed(1);

// By default 8 s of moving 1080p pictures at 30 fps with a tone, made once.
async function clip() {
  const given = process.env.KOVANE_BENCH_RECORDING;
  if (given) return given;
  const file = join(tmpdir(), "kovane-editor-memory-bench", "eight seconds.mp4");
  if (!existsSync(file)) {
    mkdirSync(join(tmpdir(), "kovane-editor-memory-bench"), { recursive: true });
    await run("ffmpeg", [
      "-v", "error", "-y",
      "-f", "lavfi", "-i", "testsrc2=size=1920x1080:rate=30:duration=8",
      "-f", "lavfi", "-i", "sine=frequency=440:sample_rate=48000:duration=8",
      "-c:v", "libx264", "-preset", "veryfast", "-crf", "23", "-g", "60", "-pix_fmt", "yuv420p", "-c:a", "aac", "-movflags", "+faststart", file,
    ], { timeout: 300000 });
  }
  return file;
}

// Resident memory of one process in MB (10^6 bytes): all of it, its anonymous part and its file-backed part.
function memoryOf(pid) {
  try {
    const status = readFileSync(`/proc/${pid}/status`, "utf8");
    const field = (name) => Number(status.match(new RegExp(`^${name}:\\s+(\\d+) kB`, "m"))?.[1] ?? 0) * 1024 / 1e6;
    return { rss: field("VmRSS"), anon: field("RssAnon"), file: field("RssFile") + field("RssShmem") };
  } catch {
    return null;
  }
}

const commandOf = (pid) => {
  try {
    return readFileSync(`/proc/${pid}/comm`, "utf8").trim();
  } catch {
    return "";
  }
};

// The web process that holds the page: the largest of the program's web processes.
function webProcess(program) {
  const candidates = descendantsOf(program.pid)
    .filter((pid) => commandOf(pid).startsWith("WebKitWebProces"))
    .map((pid) => ({ pid, memory: memoryOf(pid) }))
    .filter((entry) => entry.memory);
  return candidates.sort((a, b) => b.memory.rss - a.memory.rss)[0] ?? null;
}

async function reading(program, label) {
  await sleep(restMs);
  const web = webProcess(program);
  const host = memoryOf(program.pid);
  const mb = (value) => `${value.toFixed(0)} MB`;
  console.log(
    `  ${label.padEnd(16)} web ${web ? `${mb(web.memory.rss)} (anonymous ${mb(web.memory.anon)}, files ${mb(web.memory.file)})` : "gone"}, host ${host ? mb(host.rss) : "gone"} (load ${load()})`,
  );
  return web?.memory.rss ?? Number.NaN;
}

const playerVideo = "[aria-label^='Video player'] video";

// The recording's page with its player's first picture.
async function onRecordingPage(program) {
  await waitFor("the recording's page", async () => (await program.route()) === `#/recordings/${id}`, { timeoutMs: 30000 });
  await waitFor("the player's first picture", () => program.session.execute(`return (document.querySelector("${playerVideo}")?.readyState ?? 0) >= 2`), {
    timeoutMs: 30000,
  });
}

const clickButton = (program, scope, text) =>
  waitFor(`the "${text}" button`, () =>
    program.session.execute(
      `const [scope, text] = arguments;
       const button = [...document.querySelectorAll(scope + " button")].find((b) => b.textContent.trim() === text && !b.disabled);
       if (!button) return false;
       button.click();
       return true;`,
      scope,
      text,
    ), { timeoutMs: 60000 });

// The editor with its first picture, and the small pictures for a dragged playhead made and decoded,
// as a user who has looked at it for a moment has it.
async function openEditor(program) {
  await clickButton(program, "main", "Edit");
  await waitFor("the editor's first picture", () =>
    program.session.execute("return !!document.querySelector('[data-testid=timeline-track]') && (document.querySelector('video')?.readyState ?? 0) >= 2"),
    { timeoutMs: 60000 },
  );
  await waitFor("the playhead's small pictures", () => program.session.execute("return !!document.querySelector('[data-testid=scrub-picture]')"), {
    timeoutMs: 60000,
  }).catch(() => console.log("  (the playhead's small pictures never came)"));
}

async function exportFromEditor(program) {
  await clickButton(program, "main header", "Export");
  await waitFor("the export dialog", () => program.session.execute("return !!document.querySelector('[role=dialog]')"));
  await clickButton(program, "[role=dialog]", "Export");
  await waitFor(
    "the export to end",
    () => program.session.execute("return /Export (complete|failed)/.test(document.querySelector('[role=dialog]')?.innerText ?? '')"),
    { timeoutMs: 300000, intervalMs: 250 },
  );
  await clickButton(program, "[role=dialog]", "Done");
  await waitFor("the dialog closed", async () => !(await program.session.execute("return !!document.querySelector('[role=dialog]')")));
}

async function scenario(name, source, build) {
  const program = await Program.start(`bench-editor-memory-${name}`, { screenshots: false, binary: build.path });
  try {
    await program.session.command("POST", "/timeouts", { script: 300000 });
    await program.completeOnboarding();
    const facts = await addFileRecording(program, source, { id, title: "Bench take" });
    const title = name === "exports" ? "Edit -> Export -> Done -> Back" : "Edit -> Back";
    console.log(` ${build.name}: ${title}, ${facts.duration.toFixed(1)} s ${facts.width}x${facts.height}, rest ${restMs} ms before each reading`);
    await reading(program, "on Home");
    await program.goTo(`#/recordings/${id}`);
    await onRecordingPage(program);
    await reading(program, "recording page");
    const after = [];
    for (let visit = 1; visit <= visits; visit += 1) {
      await openEditor(program);
      if (name === "exports") await exportFromEditor(program);
      await clickButton(program, "main header", "Back");
      await onRecordingPage(program);
      after.push(await reading(program, `after visit ${visit}`));
    }
    await program.goTo("#/");
    await sleep(Math.max(0, homeRestMs - restMs));
    const home = await reading(program, `Home, ${(homeRestMs / 1000).toFixed(0)} s later`);
    if (after.length >= 2) {
      const growth = after[after.length - 1] - after[1];
      console.log(
        `  visit ${visits} against visit 2: ${growth >= 0 ? "+" : ""}${growth.toFixed(0)} MB (${(growth / (visits - 2 || 1)).toFixed(1)} MB a visit; goal: within ${goalMB} MB); on Home ${(home - after[1]).toFixed(0)} MB against visit 2`,
      );
    }
  } finally {
    await program.stop({ screenshot: false });
  }
}

const source = await clip();
console.log(`editor memory, ${source}, paint: ${process.env.KOVANE_AUTOMATION_PAINT}`);
for (const name of scenarios) for (const build of programs) await scenario(name, source, build);
