import assert from "node:assert/strict";
import { execFile } from "node:child_process";
import { copyFileSync, mkdirSync, readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { test } from "node:test";
import { promisify } from "node:util";

import { insertRecordings, isoTime, makeClip, probe } from "../lib/library.mjs";
import { scaled, waitFor, withProgram } from "../lib/program.mjs";

const run = promisify(execFile);
const recordingId = "77777777-7777-4777-8777-777777777777";
const ELEMENT = "element-6066-11e4-a52e-4f735466cecf";

async function addRecording(program) {
  const folder = (await program.invoke("get_settings")).value.storage.recordings_dir;
  mkdirSync(folder, { recursive: true });
  const path = join(folder, "Framed.mp4");
  await makeClip(path, 3);
  const facts = await probe(path);
  const now = isoTime(new Date());
  await insertRecordings(program, [
    {
      id: recordingId,
      file_path: path,
      title: "Framed",
      duration: facts.duration,
      width: facts.width,
      height: facts.height,
      fps: facts.fps,
      codec: facts.videoCodec,
      bitrate: 1_000_000,
      file_size: facts.size,
      audio_enabled: 1,
      microphone_enabled: 0,
      camera_enabled: 0,
      favorite: 0,
      status: "completed",
      created_at: now,
      updated_at: now,
    },
  ]);
}

// A HEIC of one colour written by the program's own screenshot writer: its display screenshots
// leave its own window out, so they show the root window's colour alone.
async function heicOfColour(program, colour, path) {
  const x = (tool, ...args) => run(tool, args, { env: program.env, timeout: scaled(10000) });
  await x("xsetroot", "-solid", colour);
  const [display] = (await program.invoke("list_displays")).value;
  const taken = await program.invoke("take_screenshot", {
    request: { source: { type: "display", display_id: display.id }, format: "heic", show_cursor: false },
  });
  assert.equal(taken.ok, true, JSON.stringify(taken.rejection));
  const shot = await waitFor("the HEIC screenshot", async () =>
    (await program.invoke("list_screenshots", { search: null })).value.find((s) => s.file_path.endsWith(".heic")),
  );
  copyFileSync(shot.file_path, path);
}

// Chooses the file as the frame's background in the real open-file dialog, typed with the X keyboard.
async function chooseBackground(program, path) {
  const x = async (tool, ...args) => (await run(tool, args, { env: program.env, timeout: scaled(10000) })).stdout;
  const label = (await program.session.findByText("button", "Another Image…")) ? "Another Image…" : "Image…";
  await program.session.execute("arguments[0].click()", { [ELEMENT]: await program.session.findByText("button", label) });
  const dialog = await waitFor("the open-file dialog", async () =>
    (await x("xdotool", "search", "--onlyvisible", "--name", "^Choose an image$")).trim().split("\n")[0],
  );
  // The server refuses the focus to a window that is named but not mapped yet: tried until it takes.
  await waitFor("the dialog focused", async () => {
    await x("xdotool", "windowfocus", "--sync", dialog);
    return true;
  });
  await x("xdotool", "key", "ctrl+l");
  await x("xdotool", "type", "--delay", "10", path);
  await x("xdotool", "key", "Return");
  await waitFor("the dialog closed", async () => {
    try {
      await x("xdotool", "search", "--onlyvisible", "--name", "^Choose an image$");
      return false;
    } catch {
      return true; // xdotool ends with 1 when nothing matches
    }
  });
}

// The middle of each side of the stage, just inside it: the frame's padding, where only the
// background shows. In the X window's coordinates, with the page centred in it.
async function paddingPoints(program) {
  const page = await program.session.execute(`
    const stage = document.querySelector("[data-testid=editor-stage]").getBoundingClientRect();
    const inset = 3;
    return {
      points: [
        { x: stage.left + inset, y: stage.top + stage.height / 2 },
        { x: stage.right - inset, y: stage.top + stage.height / 2 },
        { x: stage.left + stage.width / 2, y: stage.top + inset },
      ].map(({ x, y }) => ({ x: Math.round(x), y: Math.round(y) })),
      size: [innerWidth, innerHeight],
    };`);
  const main = await program.mainWindow();
  return {
    id: main.id,
    points: page.points.map(({ x, y }) => ({
      x: x + Math.round((main.width - page.size[0]) / 2),
      y: y + Math.round((main.height - page.size[1]) / 2),
    })),
  };
}

// Waits until the window shows the colour at every padding point; a time-out says what it showed.
async function showsBackground(program, what, rgb) {
  let last;
  try {
    await waitFor(what, async () => {
      const { id, points } = await paddingPoints(program);
      last = await program.pixels(id, points);
      return last.every((pixel) => pixel.every((value, i) => Math.abs(value - rgb[i]) <= 24));
    });
  } catch (err) {
    err.message += `: the padding shows ${JSON.stringify(last)}, not ${rgb}`;
    throw err;
  }
}

test("a HEIC or TIFF background is painted on the preview, and one that cannot be read says so", { timeout: scaled(300000) }, async () => {
  await withProgram("frame-background", async (program) => {
    await program.completeOnboarding();
    const heic = join(program.env.HOME, "Sunset.heic");
    await heicOfColour(program, "#e0701c", heic);
    const tiff = join(program.env.HOME, "Scan.tiff");
    await run("ffmpeg", ["-v", "error", "-y", "-f", "lavfi", "-i", "color=c=0x1c90e0:s=320x240", "-frames:v", "1", "-c:v", "tiff", "-pix_fmt", "rgb24", tiff], {
      timeout: scaled(30000),
    });
    // A PNG cut short behind its header: the import measures it, the exports' reader cannot read it.
    const whole = join(program.env.HOME, "whole.png");
    await run("ffmpeg", ["-v", "error", "-y", "-f", "lavfi", "-i", "testsrc2=s=320x240", "-frames:v", "1", whole], { timeout: scaled(30000) });
    const bytes = readFileSync(whole);
    const cut = join(program.env.HOME, "Cut.png");
    writeFileSync(cut, bytes.subarray(0, Math.floor(bytes.length / 2)));

    await addRecording(program);
    await program.goTo(`#/editor/${recordingId}`);
    await program.waitForText("Non-destructive");
    await program.session.click(await waitFor("the Frame tab", () => program.session.findByText("[role=tab]", "Frame")));
    await program.session.execute(`
      const row = [...document.querySelectorAll("label")].find((l) => l.textContent.startsWith("Styled frame"));
      row.querySelector("[role=switch]").click();`);
    await waitFor("the stage", () => program.session.execute("return !!document.querySelector('[data-testid=editor-stage]')"));

    await chooseBackground(program, heic);
    await showsBackground(program, "the HEIC's orange in the padding", [0xe0, 0x70, 0x1c]);

    await chooseBackground(program, tiff);
    await showsBackground(program, "the TIFF's blue in the padding", [0x1c, 0x90, 0xe0]);

    await chooseBackground(program, cut);
    const said = "The background image couldn't be read. Choose it again.";
    await waitFor("the preview and the Frame tab saying so", async () =>
      program.session.execute(
        "return [...document.querySelectorAll('[role=status], [role=alert]')].filter((e) => e.textContent === arguments[0]).length === 2",
        said,
      ),
    );
  });
});
