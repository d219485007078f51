import assert from "node:assert/strict";
import { test } from "node:test";

import { scaled, waitFor, withProgram } from "../lib/program.mjs";

test("the program starts, loads its page and answers a command from it", { timeout: scaled(120000) }, async () => {
  await withProgram("startup", async (program) => {
    const url = await program.session.currentUrl();
    assert.equal(url.split("#")[0], "kovane://localhost/index.html");
    await waitFor("the interface to render", () => program.session.execute("return document.getElementById('root').childElementCount > 0"));

    const settings = await program.invoke("get_settings");
    assert.equal(settings.ok, true, JSON.stringify(settings.rejection));
    assert.equal(typeof settings.value.storage.recordings_dir, "string");

    // The main window opens centred at its configured size and cannot shrink below its minimum. The
    // X window may be larger than the page by the frame GTK draws around it.
    const main = await program.mainWindow();
    assert.ok(main, "the program has no top-level window");
    assert.equal(main.mapped, true);
    const [width, height, screenWidth, screenHeight] = await program.session.execute(
      "return [innerWidth, innerHeight, screen.width, screen.height]",
    );
    assert.deepEqual([width, height], [1280, 820]);
    const frame = [main.width - width, main.height - height];
    assert.deepEqual([main.min_width - frame[0], main.min_height - frame[1]], [980, 640]);
    assert.deepEqual([main.x * 2 + main.width, main.y * 2 + main.height], [screenWidth, screenHeight]);

    await program.screenshot("started");
  });
});
