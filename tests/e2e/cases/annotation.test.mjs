import assert from "node:assert/strict";
import { execFile } from "node:child_process";
import { mkdirSync, readFileSync } from "node:fs";
import { join } from "node:path";
import { test } from "node:test";
import { promisify } from "node:util";

import { isoTime, sql } from "../lib/library.mjs";
import { scaled, waitFor, withProgram } from "../lib/program.mjs";
import { Keys } from "../lib/webdriver.mjs";

const run = promisify(execFile);
const ELEMENT = "element-6066-11e4-a52e-4f735466cecf";

// The picture's pixels as RGB bytes, read by ffmpeg.
async function pixels(path) {
  const { stdout } = await run("ffmpeg", ["-v", "error", "-i", path, "-f", "rawvideo", "-pix_fmt", "rgb24", "-"], {
    encoding: "buffer",
    maxBuffer: 256 * 1024 * 1024,
  });
  return stdout;
}

// Drags on the canvas from one offset to another, both relative to its centre, as a mouse would.
async function dragOnCanvas(program, from, to) {
  await waitFor("the canvas laid out", () =>
    program.session.execute("return (document.querySelector('[data-testid=annotation-canvas]')?.getBoundingClientRect().width ?? 0) > 250"),
  );
  const canvas = await program.session.find("[data-testid=annotation-canvas]");
  const origin = { [ELEMENT]: canvas };
  await program.session.command("POST", "/actions", {
    actions: [
      {
        type: "pointer",
        id: "mouse",
        parameters: { pointerType: "mouse" },
        actions: [
          { type: "pointerMove", origin, x: from.x, y: from.y, duration: 0 },
          { type: "pointerDown", button: 0 },
          { type: "pointerMove", origin, x: (from.x + to.x) / 2, y: (from.y + to.y) / 2, duration: 100 },
          { type: "pointerMove", origin, x: to.x, y: to.y, duration: 100 },
          { type: "pointerUp", button: 0 },
        ],
      },
    ],
  });
  await program.session.command("DELETE", "/actions");
}

const statusLine = (program) =>
  program.session.execute("return document.querySelector('[data-testid=annotation-status]')?.textContent ?? ''");

async function chooseTool(program, name) {
  await program.session.click(await program.session.find(`[role=toolbar] button[aria-label^='${name} (']`));
}

test("a screenshot on default settings opens in the annotation editor, a rectangle is saved into it for good, and the original comes back", { timeout: scaled(240000) }, async () => {
  await withProgram("annotation-png", async (program) => {
    await program.completeOnboarding();
    const defaults = (await program.invoke("get_settings")).value;
    assert.equal(defaults.screenshots.open_editor_after_capture, true);

    await program.goTo("#/screenshots");
    await program.session.click(await waitFor("the Display button", () => program.session.findByText("button", "Display")));
    const shot = await waitFor("the new screenshot", async () => (await program.invoke("list_screenshots", { search: null })).value[0], {
      timeoutMs: 30000,
    });
    await waitFor("the editor", async () => (await program.route()) === `#/screenshots/${shot.id}/edit`, { timeoutMs: 30000 });
    await waitFor("the decoded picture", async () => (await statusLine(program)).startsWith(`${shot.width} × ${shot.height}`));
    const before = await pixels(shot.file_path);

    await program.watchNotices();
    await chooseTool(program, "Rectangle");
    await dragOnCanvas(program, { x: -120, y: -60 }, { x: 80, y: 60 });
    await program.waitForNotice("Screenshot updated", 20000);
    await waitFor("saved", async () => (await statusLine(program)).endsWith(" · saved"));
    await program.screenshot("annotation-saved");

    // On screen the picture is drawn at the size it is shown, the outline where the pointer went.
    const shown = await program.session.execute(
      `const canvas = document.querySelector("[data-testid=annotation-canvas]");
       const box = canvas.getBoundingClientRect();
       const scale = canvas.width / box.width;
       const pixels = canvas.getContext("2d").getImageData(0, 0, canvas.width, canvas.height).data;
       const red = (x, y) => {
         const at = (Math.round(y * scale) * canvas.width + Math.round(x * scale)) * 4;
         return pixels[at] > 2 * pixels[at + 1] && pixels[at] > 2 * pixels[at + 2];
       };
       const cx = box.width / 2;
       const cy = box.height / 2;
       const near = (x, y) => [-3, -2, -1, 0, 1, 2, 3].some((d) => red(x + d, y));
       return {
         width: canvas.width,
         expected: Math.min(${shot.width}, Math.round(box.width * devicePixelRatio)),
         left: near(cx - 120, cy),
         right: near(cx + 80, cy),
         inside: red(cx - 20, cy),
       };`,
    );
    assert.ok(Math.abs(shown.width - shown.expected) <= 1, `canvas ${shown.width} px wide for ${shown.expected} shown`);
    assert.ok(shown.width < shot.width, "the screenshot is shown smaller than it is");
    assert.deepEqual([shown.left, shown.right, shown.inside], [true, true, false], "the outline's sides on screen, the inside clear");

    const after = await pixels(shot.file_path);
    assert.equal(after.length, before.length, "the picture keeps its size");
    let changed = 0;
    let notRed = 0;
    let left = Infinity;
    let right = -1;
    let top = Infinity;
    let bottom = -1;
    for (let index = 0; index < after.length; index += 3) {
      if (after[index] === before[index] && after[index + 1] === before[index + 1] && after[index + 2] === before[index + 2]) continue;
      changed += 1;
      // The desktop under Xvfb is black, so even the smoothed edges are shades of red.
      if (!(after[index] > 2 * after[index + 1] && after[index] > 2 * after[index + 2])) notRed += 1;
      const pixel = index / 3;
      const x = pixel % shot.width;
      const y = Math.floor(pixel / shot.width);
      left = Math.min(left, x);
      right = Math.max(right, x);
      top = Math.min(top, y);
      bottom = Math.max(bottom, y);
    }
    assert.ok(changed > 0, "the outline was drawn into the file");
    assert.equal(notRed, 0, "every clearly changed pixel is red");
    const centre = (Math.floor((top + bottom) / 2) * shot.width + Math.floor((left + right) / 2)) * 3;
    assert.deepEqual([...after.subarray(centre, centre + 3)], [...before.subarray(centre, centre + 3)], "the inside is untouched");

    // The saved rectangle is part of the picture now: the editor took up the saved file, so there is
    // nothing to undo and no shape to select, and a click where it was selects nothing.
    await waitFor("the history started on the saved picture", () =>
      program.session.execute("return document.querySelector(\"button[aria-label='Undo']\").disabled"),
    );
    await chooseTool(program, "Select");
    await dragOnCanvas(program, { x: -120, y: 0 }, { x: -120, y: 0 });
    assert.equal(await program.session.execute("return document.querySelector(\"button[aria-label='Undo']\").disabled"), true);
    assert.ok((await statusLine(program)).endsWith(" · saved"));

    // The original is still there to go back to.
    await program.session.click(await waitFor("Revert to Original", () => program.session.findByText("button", "Revert to Original")));
    await program.waitForNotice("Original restored", 20000);
    assert.ok(Buffer.compare(await pixels(shot.file_path), before) === 0, "the first picture is back");
  });
});

test("a JPEG's annotations are guarded on leaving and saved as a new PNG screenshot", { timeout: scaled(180000) }, async () => {
  await withProgram("annotation-jpeg", async (program) => {
    await program.completeOnboarding();
    const folder = (await program.invoke("get_settings")).value.storage.screenshots_dir;
    mkdirSync(folder, { recursive: true });
    const path = join(folder, "Photo.jpg");
    await run("ffmpeg", ["-v", "error", "-y", "-f", "lavfi", "-i", "testsrc2=size=320x200", "-frames:v", "1", path]);
    const id = "66666666-6666-4666-8666-666666666666";
    await sql(
      program,
      `INSERT INTO screenshots (id, file_path, title, width, height, file_size, format, thumbnail_path, created_at)
       VALUES ('${id}', '${path}', 'Photo', 320, 200, 1000, 'jpeg', NULL, '${isoTime(new Date())}');`,
    );
    await program.goTo(`#/screenshots/${id}/edit`);
    await waitFor("the decoded picture", async () => (await statusLine(program)).startsWith("320 × 200"));
    await chooseTool(program, "Pen");
    await dragOnCanvas(program, { x: -30, y: 0 }, { x: 30, y: 10 });
    await waitFor("unsaved changes", async () => (await statusLine(program)).endsWith("unsaved changes"));

    await program.session.click(await program.session.find("button[aria-label='Back to screenshots']"));
    await program.waitForText("Discard your annotations?");
    await program.session.click(await program.session.findByText("[role=dialog] button", "Keep Editing"));
    assert.equal(await program.route(), `#/screenshots/${id}/edit`);

    await program.session.execute("document.activeElement?.blur()");
    await program.watchNotices();
    await program.session.chord(Keys.Control, "s");
    await program.waitForNotice("Saved as a new screenshot", 20000);
    const copy = await waitFor("the copy", async () =>
      (await program.invoke("list_screenshots", { search: null })).value.find((shot) => shot.id !== id),
    );
    assert.equal(copy.title, "Photo (Edited)");
    assert.equal(copy.format, "png");
    await waitFor("the editor on the copy", async () => (await program.route()) === `#/screenshots/${copy.id}/edit`);
  });
});

// Two PNG screenshots of different shapes, written into the screenshots folder and the library.
async function addPng(program, folder, id, title, size) {
  const path = join(folder, `${title}.png`);
  await run("ffmpeg", ["-v", "error", "-y", "-f", "lavfi", "-i", `testsrc2=size=${size}`, "-frames:v", "1", path]);
  const [width, height] = size.split("x").map(Number);
  await sql(
    program,
    `INSERT INTO screenshots (id, file_path, title, width, height, file_size, format, thumbnail_path, created_at)
     VALUES ('${id}', '${path}', '${title}', ${width}, ${height}, 1000, 'png', NULL, '${isoTime(new Date())}');`,
  );
  return { id, path, width, height };
}

test("a change drawn on one screenshot just before the editor moves to another is saved to the first alone", { timeout: scaled(180000) }, async () => {
  await withProgram("annotation-move", async (program) => {
    await program.completeOnboarding();
    const folder = (await program.invoke("get_settings")).value.storage.screenshots_dir;
    mkdirSync(folder, { recursive: true });
    const first = await addPng(program, folder, "77777777-7777-4777-8777-777777777771", "Wide", "640x400");
    const second = await addPng(program, folder, "77777777-7777-4777-8777-777777777772", "Square", "400x400");
    const firstBefore = await pixels(first.path);
    const secondBefore = readFileSync(second.path);

    await program.goTo(`#/screenshots/${first.id}/edit`);
    await waitFor("the first picture", async () => (await statusLine(program)).startsWith("640 × 400"));
    await waitFor("the screenshot's format known", () => program.session.findByText("button", "Save a Copy"));
    await chooseTool(program, "Rectangle");
    await waitFor("the canvas laid out", () =>
      program.session.execute("return (document.querySelector('[data-testid=annotation-canvas]')?.getBoundingClientRect().width ?? 0) > 250"),
    );
    await program.watchNotices();
    // The rectangle and the move to the second screenshot in one turn of the page, as when a new
    // capture opens the editor on its own screenshot right after a change.
    await program.session.execute(
      `const canvas = document.querySelector("[data-testid=annotation-canvas]");
       const box = canvas.getBoundingClientRect();
       const at = (type, x, y) => canvas.dispatchEvent(new PointerEvent(type, { bubbles: true, pointerId: 9, button: 0, buttons: 1, clientX: box.left + x * box.width, clientY: box.top + y * box.height }));
       at("pointerdown", 0.2, 0.2);
       at("pointermove", 0.5, 0.5);
       at("pointermove", 0.8, 0.8);
       at("pointerup", 0.8, 0.8);
       window.location.hash = arguments[0];`,
      `#/screenshots/${second.id}/edit`,
    );
    await waitFor("the second picture", async () => (await statusLine(program)).startsWith("400 × 400"));
    assert.match(await program.waitForNotice("Screenshot updated", 20000), /Wide/, "the save names the first screenshot");
    await waitFor("the second picture on the canvas", () =>
      program.session.execute(
        "const c = document.querySelector('[data-testid=annotation-canvas]'); return c !== null && Math.abs(c.width - c.height) <= 1",
      ),
    );

    const firstAfter = await pixels(first.path);
    assert.equal(firstAfter.length, firstBefore.length, "the first keeps its size");
    let red = 0;
    for (let index = 0; index < firstAfter.length; index += 3) {
      const changed = firstAfter[index] !== firstBefore[index] || firstAfter[index + 1] !== firstBefore[index + 1];
      if (changed && firstAfter[index] > 2 * firstAfter[index + 1] && firstAfter[index] > 2 * firstAfter[index + 2]) red += 1;
    }
    assert.ok(red > 100, `the rectangle is in the first screenshot (${red} red pixels)`);
    const stored = (await program.invoke("list_screenshots", { search: null })).value;
    assert.deepEqual(
      stored.map((shot) => [shot.id, shot.width, shot.height]).sort(),
      [
        [first.id, 640, 400],
        [second.id, 400, 400],
      ],
    );
    // The editor on the second has nothing to save, and its file is untouched.
    await waitFor("the second picture saved as it is", async () => (await statusLine(program)) === "400 × 400 · saved");
    assert.ok(readFileSync(second.path).equals(secondBefore), "the second screenshot's file is unchanged");
  });
});
