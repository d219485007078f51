import assert from "node:assert/strict";
import { execFile } from "node:child_process";
import { readFileSync, readdirSync } from "node:fs";
import { join } from "node:path";
import { test } from "node:test";
import { promisify } from "node:util";

import { chooseInDialog } from "../lib/pictures.mjs";
import { scaled, waitFor, withProgram } from "../lib/program.mjs";

const run = promisify(execFile);

// Background music chosen in the real open-file dialog, typed into it with the X keyboard: the
// copy lands in the media folder under its content's name.
test("choose_media copies the file chosen in the dialog into the media folder", { timeout: scaled(120000) }, async () => {
  await withProgram("media-import", async (program) => {
    const x = async (tool, ...args) => (await run(tool, args, { env: program.env, timeout: scaled(10000) })).stdout;
    const song = join(program.env.HOME, "Song.MP3");
    await x("ffmpeg", "-nostdin", "-v", "error", "-f", "lavfi", "-i", "sine=d=1", "-c:a", "libmp3lame", song);

    await program.session.execute(
      `window.__chosen = undefined;
       window.__KOVANE_BRIDGE__.invoke("choose_media", { kind: "audio" }).then(
         (value) => { window.__chosen = { ok: true, value }; },
         (rejection) => { window.__chosen = { ok: false, rejection }; });`,
    );
    await chooseInDialog(program, "Choose background music", song);

    const chosen = await waitFor("the command's answer", () => program.session.execute("return window.__chosen"), {
      timeoutMs: 30000,
    });
    assert.equal(chosen.ok, true, JSON.stringify(chosen.rejection));
    assert.equal(chosen.value.name, "Song.MP3");
    assert.match(chosen.value.path, /\/media\/[0-9a-f]{32}\.mp3$/);
    assert.ok(Math.abs(chosen.value.duration_seconds - 1) < 0.1, String(chosen.value.duration_seconds));
    assert.equal(chosen.value.width, null);
    assert.deepEqual(readFileSync(chosen.value.path), readFileSync(song));
    const media = join(program.env.XDG_DATA_HOME, "com.kovane.capture", "media");
    assert.deepEqual(readdirSync(media), [chosen.value.path.split("/").pop()]);
  });
});
