import assert from "node:assert/strict";
import { test } from "node:test";

import { waitFor, withProgram } from "../lib/program.mjs";

test("closing the main window hides it and a second launch brings it back", { timeout: 120000 }, async () => {
  await withProgram("window-lifecycle", async (program) => {
    const main = await program.mainWindow();
    assert.equal(main.mapped, true);

    await program.closeWindow(main.id);
    await waitFor("the main window to hide", async () => (await program.mainWindow())?.mapped === false);
    assert.doesNotThrow(() => process.kill(program.pid, 0), "closing the window ended the process");
    // The page lives on behind the hidden window.
    assert.equal((await program.invoke("get_settings")).ok, true);

    const second = await program.launchAgain();
    assert.equal(second.code, 0, `second launch ended with ${second.code ?? second.signal}:\n${second.output}`);
    await waitFor("the main window to show again", async () => (await program.mainWindow())?.mapped === true);
    const windows = await program.windows();
    assert.equal(windows.filter((w) => w.mapped).length, 1, "the hand-over opened another window");
    await program.screenshot("shown-again");
  });
});
