import assert from "node:assert/strict";
import { test } from "node:test";

import { gone, scaled, waitFor, withProgram, withSystemTray } from "../lib/program.mjs";

test("with a tray, closing the main window hides it and a second launch brings it back", { timeout: scaled(120000) }, async () => {
  await withSystemTray(() => withProgram("window-lifecycle", async (program) => {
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
    // Panels such as the capture dock are windows of their own; only main windows count here.
    const windows = await program.windows();
    assert.equal(windows.filter((w) => w.mapped && w.name === main.name).length, 1, "the hand-over opened another window");
    await program.screenshot("shown-again");
  }));
});

// Without a tray there is nothing to bring a hidden window back from: closing it quits, as does
// Ctrl+Q in the window.
test("without a tray, closing the main window or pressing Ctrl+Q quits", { timeout: scaled(120000) }, async () => {
  await withProgram("close-quits", async (program) => {
    const main = await program.mainWindow();
    await program.closeWindow(main.id);
    await waitFor("the program to quit", async () => gone(program.pid));
  });
  await withProgram("ctrl-q-quits", async (program) => {
    const main = await program.mainWindow();
    await program.pressKeys(main.id, "ctrl+q");
    await waitFor("the program to quit", async () => gone(program.pid));
  });
});

test("a link given to a second launch reaches the running program", { timeout: scaled(120000) }, async () => {
  await withProgram("link-handover", async (program) => {
    await program.completeOnboarding();
    await program.updateSettings((current) => ({
      ...current,
      integrations: { ...current.integrations, allow_url_actions: true },
    }));
    await program.goTo("#/");
    const main = await program.mainWindow();

    const second = await program.launchAgain(["kovane-capture://open/settings"]);
    assert.equal(second.code, 0, `second launch ended with ${second.code ?? second.signal}:\n${second.output}`);
    await waitFor("the link to open the settings", async () => (await program.route()) === "#/settings");
    const windows = await program.windows();
    assert.equal(windows.filter((w) => w.mapped && w.name === main.name).length, 1, "the hand-over opened another window");
  });
});
