import assert from "node:assert/strict";
import { test } from "node:test";

import { scaled, waitFor, withProgram } from "../lib/program.mjs";

const clickButton = async (program, text) => {
  const button = await waitFor(`the "${text}" button`, () => program.session.findByText("button", text));
  await program.session.click(button);
};

const eyebrow = (program) =>
  program.session.execute(`return document.querySelector("section[aria-label] p")?.textContent ?? ""`);

test("a first start goes through the five setup steps to the home screen", { timeout: scaled(180000) }, async () => {
  await withProgram("onboarding-steps", async (program) => {
    await waitFor("the onboarding route", async () => (await program.route()) === "#/onboarding");
    await program.waitForText("Welcome to kovane capture");
    assert.equal(await eyebrow(program), "Step 1 of 5");

    // The statuses are this session's own: the private X display hands out its pixels.
    const permissions = await program.invoke("get_permissions");
    assert.equal(permissions.ok, true);
    await program.waitForText("Allow Screen Recording");
    if (permissions.value.screen_recording === "granted") await program.waitForText("You're all set.");
    await program.screenshot("step-screen");

    await clickButton(program, "Set Up Later");
    await waitFor("the microphone step", async () => (await eyebrow(program)) === "Step 2 of 5 · Optional");
    await program.waitForText("Microphone (Optional)");
    await clickButton(program, "Skip");
    await program.waitForText("Camera (Optional)");
    await program.waitForText("Adds your webcam to recordings");
    await clickButton(program, "Continue");

    // The quality step writes each choice to the settings at once.
    await program.waitForText("Recording Quality");
    const frameRate = await waitFor("the frame rate select", async () => (await program.session.findAll("button[aria-label='Frame rate']"))[0]);
    await program.session.click(frameRate);
    const sixty = await waitFor("the 60 FPS option", () => program.session.findByText("[role='option']", "60 FPS"));
    await program.session.click(sixty);
    await waitFor("fps 60 stored", async () => (await program.invoke("get_settings")).value.recording.fps === 60);
    await program.screenshot("step-quality");

    // Back returns to the camera step, the dot of an earlier step returns to it.
    await clickButton(program, "Back");
    await program.waitForText("Camera (Optional)");
    const firstDot = await program.session.find("nav[aria-label='Setup progress'] button[aria-label='Step 1: Screen Recording (completed)']");
    await program.session.click(firstDot);
    await waitFor("the first step", async () => (await eyebrow(program)) === "Step 1 of 5");
    for (let i = 0; i < 4; i += 1) await clickButton(program, "Continue");

    const settings = (await program.invoke("get_settings")).value;
    await program.waitForText("Storage Location");
    // Long paths are cut short on screen; the whole path is the line's tooltip.
    for (const path of [settings.storage.recordings_dir, settings.storage.screenshots_dir]) {
      await waitFor(`the folder ${path}`, () =>
        program.session.execute("return [...document.querySelectorAll('p[title]')].some((p) => p.title === arguments[0] && p.textContent === arguments[0])", path),
      );
    }
    assert.equal(await program.session.findByText("button", "Skip"), null);
    await program.screenshot("step-storage");

    await clickButton(program, "Finish");
    await waitFor("the home route", async () => ["#/", ""].includes(await program.route()));
    await program.waitForText("Record. Capture. Create.");
    const status = await program.invoke("get_app_status");
    assert.equal(status.value.onboarding_completed, true);
  });
});
