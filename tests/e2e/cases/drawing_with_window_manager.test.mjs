// Drawing on the screen during a recording, on a desktop with a window manager (Debian's openbox):
// the drawing layer, switched on from the capture dock, takes the keys from the window that had
// them, and what is drawn with the colour picked by key is in the recording.
import assert from "node:assert/strict";
import { execFile } from "node:child_process";
import { join } from "node:path";
import { test } from "node:test";
import { promisify } from "node:util";

import { buildDir, scaled, waitFor, withProgram } from "../lib/program.mjs";
import { withWindowManager } from "../lib/screen.mjs";

const run = promisify(execFile);

// One pixel of every picture of a movie, as [r, g, b] each.
async function pixelOverTime(movie, x, y) {
  const { stdout } = await run(
    "ffmpeg",
    ["-hide_banner", "-loglevel", "error", "-i", movie, "-vf", `format=rgb24,crop=1:1:${x}:${y}`, "-f", "rawvideo", "-"],
    { encoding: "buffer", maxBuffer: 1 << 24 },
  );
  const pixels = [];
  for (let i = 0; i + 2 < stdout.length; i += 3) pixels.push([stdout[i], stdout[i + 1], stdout[i + 2]]);
  return pixels;
}

const layoutTool = join(buildDir, "tests", "drivers", "panel-layout");

async function windowFrame(env, name) {
  const { stdout } = await run("xwininfo", ["-name", name], { env });
  const value = (label) => Number(new RegExp(`${label}:\\s+(-?\\d+)`).exec(stdout)[1]);
  return { x: value("Absolute upper-left X"), y: value("Absolute upper-left Y"), height: value("Height") };
}

// One pixel of the screen as it is now, as [r, g, b].
async function screenPixel(env, x, y) {
  const { stdout } = await run("import", ["-window", "root", "-crop", `1x1+${x}+${y}`, "-depth", "8", "rgb:-"], {
    env,
    encoding: "buffer",
  });
  return [stdout[0], stdout[1], stdout[2]];
}

const near = (got, want) => want.every((v, i) => Math.abs(got[i] - v) < 40);
const blue = [10, 133, 255];

const shown = async (env, name) => {
  try {
    return /IsViewable/.test((await run("xwininfo", ["-name", name], { env })).stdout);
  } catch {
    return false;
  }
};

test("under a window manager the drawing layer takes the keys, and the strokes are recorded", { timeout: scaled(240000) }, async () => {
  await withWindowManager(() => withProgram("drawing-window-manager", async (program) => {
      await program.completeOnboarding();
      await program.updateSettings((s) => ({ ...s, general: { ...s.general, countdown_seconds: 0, show_capture_panel: true } }));
      await program.goTo("#/record/screen");
      await program.session.click(await program.enabledButton("Start Recording"));
      await program.waitForText("A recording is in progress.", 20000);

      // The dock's Draw button brings up the layer; the program's window keeps the keyboard.
      const dock = "kovane capture capture dock";
      await waitFor("the dock", () => shown(program.env, dock));
      const { stdout: layoutText } = await run(layoutTool, ["dock", JSON.stringify({ state: "recording" }), "right"], { env: program.env });
      const layout = JSON.parse(layoutText);
      const draw = layout.elements.find((e) => e.action === "toggle_drawing");
      // The dock was up before the recording began: aim only once it has its recording buttons.
      let frame;
      await waitFor("the dock's recording layout", async () => {
        frame = await windowFrame(program.env, dock);
        return frame.height === Math.ceil(layout.height);
      });
      const at = [frame.x + draw.x + draw.width / 2, frame.y + draw.y + draw.height / 2].map((v) => String(Math.round(v)));
      await run("xdotool", ["mousemove", ...at, "click", "1"], { env: program.env });
      await waitFor("the drawing layer", () => shown(program.env, "Drawing layer"));
      await waitFor("the drawing tools", () => shown(program.env, "Drawing tools"));
      // "3" picks the third colour of the palette, blue: its swatch on the tools gets a white ring
      // once the layer has the key. Pressed again until then, as the layer may take the keyboard a
      // moment after it shows.
      const tools = await windowFrame(program.env, "Drawing tools");
      const ring = [tools.x + 112 + 9, tools.y + 26];
      await waitFor("the blue swatch picked by its key", async () => {
        await run("xdotool", ["key", "3"], { env: program.env });
        return near(await screenPixel(program.env, ...ring), [255, 255, 255]);
      });
      await run("xdotool", ["mousemove", "300", "300", "mousedown", "1"], { env: program.env });
      for (let x = 300; x <= 900; x += 30) await run("xdotool", ["mousemove", String(x), "300"], { env: program.env });
      await run("xdotool", ["mouseup", "1"], { env: program.env });
      // The stroke stays on screen a second once it shows, for the recorder to take it.
      await waitFor("the stroke on screen", async () => near(await screenPixel(program.env, 600, 300), blue));
      await new Promise((r) => setTimeout(r, 1000));
      // Escape asks the host to end drawing.
      await run("xdotool", ["key", "Escape"], { env: program.env });
      await waitFor("the drawing layer gone", async () => !(await shown(program.env, "Drawing layer")));

      await program.session.click(await program.enabledButton("Stop"));
      const recording = await program.finishedRecording();
      // The stroke shows in the pictures while drawing was on, in blue, never in the first colour.
      const pixels = await pixelOverTime(recording.file_path, Math.round(600 * (recording.width / 1920)), Math.round(300 * (recording.height / 1080)));
      assert.ok(pixels.some((p) => near(p, blue)), "the blue stroke is in the recording");
      assert.ok(!pixels.some((p) => near(p, [255, 59, 48])), "no stroke of the first colour");
  }));
});
