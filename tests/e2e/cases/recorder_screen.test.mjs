// The recorder screen's guards before a recording: options that block Start stay in view, and
// Escape during the countdown starts nothing.
import assert from "node:assert/strict";
import { test } from "node:test";

import { scaled, waitFor, withProgram } from "../lib/program.mjs";
import { ELEMENT, Keys } from "../lib/webdriver.mjs";

const startDisabled = async (program) =>
  program.session.execute(
    `const start = [...document.querySelectorAll("button")].find((b) => b.textContent.trim() === "Start Recording");
     return start ? start.disabled : null;`,
  );

test("an invalid bitrate keeps its field in view while it blocks Start", { timeout: scaled(120000) }, async () => {
  await withProgram("recorder-blocking-options", async (program) => {
    await program.completeOnboarding();
    await program.goTo("#/record/screen");
    await program.enabledButton("Start Recording");
    const advanced = await waitFor("the advanced switch", () =>
      program.session.execute(`return document.querySelector('button[role="switch"][id$="-advanced"]')`),
    );
    await program.session.click(advanced[ELEMENT]);
    const field = await waitFor("the bitrate field", async () => (await program.session.findAll("input[placeholder='Auto']"))[0]);
    await program.session.command("POST", `/element/${field}/value`, { text: "12" });
    await program.waitForText("Fix the advanced options");
    assert.equal(await startDisabled(program), true);

    // The switch cannot hide them now, and another tab and back still shows them.
    await program.session.click(advanced[ELEMENT]);
    await program.session.click(await program.session.findByText("[role='tab']", "Audio"));
    await program.session.click(await waitFor("the General tab", () => program.session.findByText("[role='tab']", "General")));
    const again = await waitFor("the bitrate field again", async () => (await program.session.findAll("input[placeholder='Auto']"))[0]);
    assert.equal(await program.session.execute("return arguments[0].value", { [ELEMENT]: again }), "12");

    await program.session.command("POST", `/element/${again}/value`, { text: Keys.Backspace + Keys.Backspace });
    await waitFor("Start enabled", async () => (await startDisabled(program)) === false);
  });
});

test("Escape during the countdown starts no recording", { timeout: scaled(120000) }, async () => {
  await withProgram("recorder-countdown-escape", async (program) => {
    await program.completeOnboarding();
    await program.updateSettings((s) => ({ ...s, general: { ...s.general, countdown_seconds: 5 } }));
    await program.goTo("#/record/screen");
    await program.session.click(await program.enabledButton("Start Recording"));
    await program.waitForText("Recording starts in");
    await program.session.chord(Keys.Escape);
    await waitFor("the countdown gone", async () => !(await program.bodyText()).includes("Recording starts in"));
    // Longer than the rest of the countdown: nothing starts.
    await new Promise((resolve) => setTimeout(resolve, scaled(6000)));
    const state = await program.invoke("get_recorder_state");
    assert.equal(state.value.state, "idle", JSON.stringify(state));
    assert.equal(await startDisabled(program), false);
  });
});

test("a notice on the recorder screen leaves Start Recording uncovered", { timeout: scaled(120000) }, async () => {
  await withProgram("recorder-notice-place", async (program) => {
    await program.completeOnboarding();
    await program.updateSettings((s) => ({ ...s, screenshots: { ...s.screenshots, open_editor_after_capture: false } }));
    await program.goTo("#/record/screen");
    await program.enabledButton("Start Recording");
    // Watched in the page, frame by frame: a notice lasts a few seconds, which a busy machine's
    // round trips to the page could miss. Once it has slid in (no transition running), it rests
    // clear of the button.
    await program.session.execute(`
      window.noticeClear = false;
      const look = () => {
        const notice = document.querySelector("[data-sonner-toast][data-mounted='true']");
        const start = [...document.querySelectorAll("button")].find((b) => b.textContent.trim() === "Start Recording");
        if (notice && start && notice.getAnimations({ subtree: true }).length === 0) {
          const a = notice.getBoundingClientRect();
          const b = start.getBoundingClientRect();
          if (!(a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom)) window.noticeClear = true;
        }
        if (!window.noticeClear) requestAnimationFrame(look);
      };
      requestAnimationFrame(look);`);
    // A screenshot from the command palette leaves its notice at the bottom right.
    await program.session.chord(Keys.Control, "k");
    const input = await waitFor("the palette", async () => (await program.session.findAll("[cmdk-input]"))[0]);
    await program.session.command("POST", `/element/${input}/value`, { text: "Screenshot capture" });
    // Return runs what is highlighted, which waits for the library search to answer.
    await waitFor("the screenshot row highlighted", () =>
      program.session.execute("return document.querySelector('[cmdk-item][aria-selected=true]')?.textContent.includes('Screenshot the Screen') ?? false"),
    );
    await program.session.chord(Keys.Enter);
    await waitFor("the notice clear of Start Recording", () => program.session.execute("return window.noticeClear"));
  });
});

test("a script typed just before leaving the editor or the page is kept", { timeout: scaled(120000) }, async () => {
  await withProgram("recorder-script-leave", async (program) => {
    await program.completeOnboarding();
    const tab = (name) => waitFor(`the ${name} tab`, () => program.session.findByText("[role='tab']", name));
    for (const { leave, text } of [
      { leave: "the page", text: "Good morning, this is the demo script." },
      { leave: "the editor, then the page", text: "Good evening, this is the second take." },
    ]) {
      await program.goTo("#/record/screen");
      await program.session.click(await tab("Script"));
      const field = await waitFor("the script field", async () => (await program.session.findAll("textarea"))[0]);
      // Emptied as a user empties it, so the page's own state follows: a WebDriver clear changes
      // only the element, and a render that comes after it (the settings stored by the page
      // before, announced late on a busy machine) puts the old text back under the new.
      await program.session.command("POST", `/element/${field}/value`, {
        text: Keys.Control + "a" + Keys.Null + Keys.Backspace,
      });
      await waitFor("the script field emptied", () =>
        program.session.execute("return arguments[0].value === ''", { [ELEMENT]: field }),
      );
      // The save after the last key never comes (until the page loads again): only the saves on
      // leaving can keep the text.
      await program.session.execute(
        `const timer = window.setTimeout;
         window.setTimeout = (run, ms, ...rest) => (ms === 600 ? 0 : timer(run, ms, ...rest));`,
      );
      await program.session.command("POST", `/element/${field}/value`, { text });
      await program.session.execute(
        `if (arguments[0]) {
           // As where removing a focused field loses its focus without a word: only the editor's
           // own leaving can save.
           for (const kind of ["focusout", "blur"]) window.addEventListener(kind, (e) => e.stopImmediatePropagation(), true);
           const general = [...document.querySelectorAll("[role='tab']")].find((t) => t.textContent.trim() === "General");
           general.dispatchEvent(new MouseEvent("mousedown", { bubbles: true, button: 0 }));
         }
         setTimeout(() => window.location.reload(), 0);`,
        leave !== "the page",
      );
      await program.waitForPage();
      await waitFor(`the script kept on leaving ${leave}`, async () => (await program.invoke("get_settings")).value.teleprompter.script === text);
    }
  });
});
