import assert from "node:assert/strict";
import { test } from "node:test";

import { Keys } from "../lib/webdriver.mjs";
import { Program, scaled, waitFor, withProgram } from "../lib/program.mjs";

const homeTexts = ["Record. Capture. Create.", "Record Screen", "Recordings", "Screenshots"];

test("a first start lands on onboarding and a completed one on the home screen", { timeout: scaled(180000) }, async () => {
  await withProgram("onboarding", async (program) => {
    await waitFor("the onboarding route", async () => (await program.route()) === "#/onboarding");
    await program.screenshot("onboarding");
    await program.completeOnboarding();
  });

  // The same library after a restart.
  const program = await Program.start("onboarding", { reuse: true });
  try {
    for (const text of homeTexts) await program.waitForText(text);
    assert.ok(["", "#/"].includes(await program.route()), `landed on ${await program.route()}`);
    await program.screenshot("home");
  } finally {
    await program.stop();
  }
});

// On a first run the frame sends the start to setup; a route reached after that (a typed address, a
// link, a tray action) is drawn, never left as an empty window.
test("on a first run, a route reached after setup opened is drawn, an unknown one as not found", { timeout: scaled(180000) }, async () => {
  await withProgram("first-run-routes", async (program) => {
    await waitFor("the onboarding route", async () => (await program.route()) === "#/onboarding");
    await program.waitForText("Welcome to kovane capture");

    await program.goTo("#/nope");
    await program.waitForText("Page not found");
    await program.screenshot("first-run-not-found");

    await program.goTo("#/settings");
    await program.waitForText("Countdown before recording");
    assert.equal((await program.invoke("get_app_status")).value.onboarding_completed, false);
  });
});

test("an unknown route shows the not-found screen and Go Home returns", { timeout: scaled(120000) }, async () => {
  await withProgram("not-found", async (program) => {
    await program.completeOnboarding();
    await program.goTo("#/no/such/screen");
    await program.waitForText("Page not found");
    await program.screenshot("not-found");

    const home = await waitFor("the Go Home link", () => program.session.findByText("a", "Go Home"));
    await program.session.click(home);
    await waitFor("the home route", async () => (await program.route()) === "#/");
    for (const text of homeTexts) await program.waitForText(text);
  });
});

test("the command palette opens with Ctrl+K and closes with Escape", { timeout: scaled(120000) }, async () => {
  await withProgram("palette", async (program) => {
    await program.completeOnboarding();
    await program.goTo("#/");
    await program.waitForText("Record. Capture. Create.");

    const paletteInput = "input[placeholder='Search your recordings and screenshots…']";
    assert.equal((await program.session.findAll(paletteInput)).length, 0);
    await program.session.chord(Keys.Control, "k");
    const input = await waitFor("the palette's search field", async () => (await program.session.findAll(paletteInput))[0]);
    await program.waitForText("Open Screen Recorder");
    // The dialog moves the focus into it once it has been drawn.
    await waitFor("the search field focused", () =>
      program.session.execute("return document.activeElement === arguments[0]", { "element-6066-11e4-a52e-4f735466cecf": input }),
    );
    await program.screenshot("palette");

    await program.session.chord(Keys.Escape);
    await waitFor("the palette to close", async () => (await program.session.findAll(paletteInput)).length === 0);
  });
});
