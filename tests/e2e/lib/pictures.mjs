// Pictures for the cases that choose images (frame backgrounds, project stills): files made here,
// chosen in the real open-file dialog, and what the window then shows of them.

import assert from "node:assert/strict";
import { execFile } from "node:child_process";
import { copyFileSync, readFileSync, writeFileSync } from "node:fs";
import { promisify } from "node:util";

import { scaled, waitFor } from "./program.mjs";

const run = promisify(execFile);
const ELEMENT = "element-6066-11e4-a52e-4f735466cecf";

// A HEIC of one colour written by the program's own screenshot writer: its display screenshots
// leave its own window out, so they show the root window's colour alone.
export async function heicOfColour(program, colour, path) {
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

// A PNG cut short behind its header: the import measures it, the exports' reader cannot read it.
export async function cutShortPng(path) {
  const whole = `${path}.whole.png`;
  await run("ffmpeg", ["-v", "error", "-y", "-f", "lavfi", "-i", "testsrc2=s=320x240", "-frames:v", "1", whole], { timeout: scaled(30000) });
  const bytes = readFileSync(whole);
  writeFileSync(path, bytes.subarray(0, Math.floor(bytes.length / 2)));
}

// Presses the button and chooses the file in the open-file dialog it opens.
export async function chooseImage(program, button, path) {
  await program.session.execute("arguments[0].click()", { [ELEMENT]: button });
  await chooseInDialog(program, "Choose an image", path);
}

// Chooses the file in the open-file dialog of that title, once it opens, typed with the X keyboard,
// and waits for the dialog to close.
export async function chooseInDialog(program, title, path) {
  const x = async (tool, ...args) => (await run(tool, args, { env: program.env, timeout: scaled(10000) })).stdout;
  const name = `^${title}$`;
  const dialog = await waitFor("the open-file dialog", async () =>
    (await x("xdotool", "search", "--onlyvisible", "--name", name)).trim().split("\n")[0],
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
      await x("xdotool", "search", "--onlyvisible", "--name", name);
      return false;
    } catch {
      return true; // xdotool ends with 1 when nothing matches
    }
  });
}

// Waits until the main window shows the colour at every point `locate` gives, in the page's CSS
// pixels (the page sits centred in the X window); a time-out says what it showed.
export async function waitForColour(program, what, locate, rgb) {
  let last;
  try {
    await waitFor(what, async () => {
      const points = await locate();
      const size = await program.session.execute("return [innerWidth, innerHeight]");
      const main = await program.mainWindow();
      const inWindow = points.map(({ x, y }) => ({
        x: Math.round(x + (main.width - size[0]) / 2),
        y: Math.round(y + (main.height - size[1]) / 2),
      }));
      last = await program.pixels(main.id, inWindow);
      return last.every((pixel) => pixel.every((value, i) => Math.abs(value - rgb[i]) <= 24));
    });
  } catch (err) {
    err.message += `: the window shows ${JSON.stringify(last)}, not ${rgb}`;
    throw err;
  }
}
