import { execFile } from "node:child_process";
import { join } from "node:path";
import { test } from "node:test";
import { promisify } from "node:util";

import { addClipRecording } from "../lib/library.mjs";
import { chooseImage, cutShortPng, heicOfColour, waitForColour } from "../lib/pictures.mjs";
import { scaled, waitFor, withProgram } from "../lib/program.mjs";

const run = promisify(execFile);
const recordingId = "77777777-7777-4777-8777-777777777777";

// Chooses the file as the frame's background.
async function chooseBackground(program, path) {
  const label = (await program.session.findByText("button", "Another Image…")) ? "Another Image…" : "Image…";
  await chooseImage(program, await program.session.findByText("button", label), path);
}

// The middle of each side of the stage, just inside it: the frame's padding, where only the
// background shows.
function paddingPoints(program) {
  return program.session.execute(`
    const stage = document.querySelector("[data-testid=editor-stage]").getBoundingClientRect();
    const inset = 3;
    return [
      { x: stage.left + inset, y: stage.top + stage.height / 2 },
      { x: stage.right - inset, y: stage.top + stage.height / 2 },
      { x: stage.left + stage.width / 2, y: stage.top + inset },
    ];`);
}

const showsBackground = (program, what, rgb) => waitForColour(program, what, () => paddingPoints(program), rgb);

test("a HEIC or TIFF background is painted on the preview, and one that cannot be read says so", { timeout: scaled(300000) }, async () => {
  await withProgram("frame-background", async (program) => {
    await program.completeOnboarding();
    const heic = join(program.env.HOME, "Sunset.heic");
    await heicOfColour(program, "#e0701c", heic);
    const tiff = join(program.env.HOME, "Scan.tiff");
    await run("ffmpeg", ["-v", "error", "-y", "-f", "lavfi", "-i", "color=c=0x1c90e0:s=320x240", "-frames:v", "1", "-c:v", "tiff", "-pix_fmt", "rgb24", tiff], {
      timeout: scaled(30000),
    });
    const cut = join(program.env.HOME, "Cut.png");
    await cutShortPng(cut);

    await addClipRecording(program, { id: recordingId, title: "Framed", seconds: 3 });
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
