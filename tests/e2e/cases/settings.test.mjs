import assert from "node:assert/strict";
import { test } from "node:test";

import { Program, scaled, waitFor, withProgram } from "../lib/program.mjs";
import { Keys } from "../lib/webdriver.mjs";

const Alt = "\uE00A";

// Clicks the shortcut control of a row and presses Ctrl+Alt+K on it.
async function recordCtrlAltK(program, label) {
  const recorder = await waitFor(`the ${label} shortcut`, () => program.session.find(`button[aria-label^='${label} shortcut:']`));
  await program.session.click(recorder);
  await waitFor("the recorder listening", () =>
    program.session.execute("return document.activeElement?.getAttribute('aria-label')?.startsWith('Recording shortcut for') ?? false"),
  );
  await program.session.chord(Keys.Control, Alt, "k");
}

const stored = async (program) => (await program.invoke("get_settings")).value;

test("settings are written at once, survive a restart, and a refused duplicate shortcut is rolled back with the host's reason", { timeout: scaled(240000) }, async () => {
  await withProgram("settings", async (program) => {
    await program.completeOnboarding();
    await program.goTo("#/settings");
    await program.waitForText("Countdown before recording");

    await program.session.click(await program.session.findByText("nav[aria-label='Settings sections'] a", "Appearance"));
    // The section is mounted anew on the click, so its controls are waited for.
    await program.session.click(await waitFor("the Dark choice", () => program.session.findByText("[role=radio]", "Dark")));
    await waitFor("the dark theme stored", async () => (await stored(program)).appearance.theme === "dark");
    // The page applies the stored document once it has it back, which may come after the host's
    // answer to the test.
    await waitFor("the page in the dark theme", () => program.session.execute("return document.documentElement.classList.contains('dark')"));

    await program.session.click(await program.session.findByText("nav[aria-label='Settings sections'] a", "Shortcuts"));
    await recordCtrlAltK(program, "Take screenshot");
    await waitFor("the shortcut stored", async () => (await stored(program)).shortcuts.screenshot === "CommandOrControl+Alt+K");
  });

  // The same folders, as after quitting and starting again.
  const again = await Program.start("settings", { reuse: true });
  try {
    await again.goTo("#/settings/shortcuts");
    await again.waitForText("Enable global shortcuts");
    assert.equal(await again.session.execute("return document.documentElement.classList.contains('dark')"), true);
    assert.equal((await stored(again)).shortcuts.screenshot, "CommandOrControl+Alt+K");

    await recordCtrlAltK(again, "Screenshot an area");
    await again.waitForText("Couldn't save that change.");
    await again.waitForText("Each shortcut must be different.");
    assert.notEqual((await stored(again)).shortcuts.screenshot_area, "CommandOrControl+Alt+K");
    await again.screenshot("settings-refused");
  } finally {
    await again.stop();
  }
});

test("typed values the host would refuse are refused in the field, and a valid one is written", { timeout: scaled(120000) }, async () => {
  await withProgram("settings-fields", async (program) => {
    await program.completeOnboarding();
    await program.goTo("#/settings/video");
    const field = await waitFor("the bitrate field", () => program.session.find("input[aria-label='Bitrate']"));
    for (const [text, message] of [
      ["150", "Bitrate must be between 500 and 200,000 kbps."],
      ["1.5", "Enter a whole number of kbps."],
    ]) {
      await program.session.execute("const input = arguments[0]; input.focus(); input.select();", { "element-6066-11e4-a52e-4f735466cecf": field });
      await program.session.type(text);
      await program.waitForText(message);
    }
    await program.session.execute("const input = arguments[0]; input.focus(); input.select();", { "element-6066-11e4-a52e-4f735466cecf": field });
    await program.session.type("8000");
    await program.session.type(Keys.Enter);
    await waitFor("the bitrate stored", async () => (await stored(program)).recording.bitrate_kbps === 8000);
  });
});
