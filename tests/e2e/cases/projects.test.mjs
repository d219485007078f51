import assert from "node:assert/strict";
import { join } from "node:path";
import { test } from "node:test";

import { addClipRecording } from "../lib/library.mjs";
import { chooseImage, cutShortPng, heicOfColour, waitForColour } from "../lib/pictures.mjs";
import { scaled, waitFor, withProgram } from "../lib/program.mjs";

const recordingId = "88888888-8888-4888-8888-888888888888";
const ELEMENT = "element-6066-11e4-a52e-4f735466cecf";
const unreadable = "This still couldn't be read. Choose it again.";

// A few points around the middle of the element found by `selector`, brought into view first.
function middleOf(program, selector) {
  return program.session.execute(
    `const element = document.querySelector(arguments[0]);
     element.scrollIntoView({ block: "center", inline: "center" });
     const box = element.getBoundingClientRect();
     const x = box.left + box.width / 2, y = box.top + box.height / 2;
     return [{ x, y }, { x: x - 10, y: y - 6 }, { x: x + 10, y: y + 6 }];`,
    selector,
  );
}

test("a HEIC still shows on its card and in the run-through as the export draws it, and one cut short says so", { timeout: scaled(300000) }, async () => {
  await withProgram("project-stills", async (program) => {
    await program.completeOnboarding();
    const heic = join(program.env.HOME, "Sunset.heic");
    await heicOfColour(program, "#e0701c", heic);
    const cut = join(program.env.HOME, "Cut.png");
    await cutShortPng(cut);
    await addClipRecording(program, { id: recordingId, title: "Take", seconds: 3 });
    const saved = await program.invoke("save_project", {
      id: null,
      title: "Stills",
      document: { version: 1, clips: [{ kind: "recording", id: "take-1", recording_id: recordingId, edit: null }], music: null },
    });
    assert.equal(saved.ok, true, JSON.stringify(saved.rejection));

    await program.goTo(`#/projects/${saved.value.id}`);
    const addStill = await program.enabledButton("Add Still…");
    await chooseImage(program, addStill, heic);
    await waitForColour(program, "the HEIC's orange on its card", () => middleOf(program, "[data-testid=still-picture]"), [0xe0, 0x70, 0x1c]);

    await chooseImage(program, await program.enabledButton("Add Still…"), cut);
    const cards = await waitFor("the cut-short still's card saying so", () =>
      program.session.execute(
        `return [...document.querySelectorAll("li")].map((card) => ({
           title: card.querySelector("p[title]")?.title,
           alert: card.querySelector("[role=alert]")?.textContent ?? null,
           picture: !!card.querySelector("[data-testid=still-picture]"),
         })).filter((card) => card.title === "Sunset.heic" || card.title === "Cut.png")`,
      ).then((found) => found.length === 2 && found.find((card) => card.title === "Cut.png").alert && found),
    );
    assert.deepEqual(cards, [
      { title: "Sunset.heic", alert: null, picture: true },
      { title: "Cut.png", alert: unreadable, picture: false },
    ]);

    // The clips run 3 s each: the middle of the position bar lies in the HEIC still, five sixths of
    // it in the cut-short one.
    const bar = await program.session.find("[role=slider][aria-label='Project position']");
    await program.session.execute("arguments[0].scrollIntoView({ block: 'center' })", { [ELEMENT]: bar });
    await program.session.clickAt(bar, 0, 0);
    await waitForColour(program, "the HEIC's orange in the run-through", () => middleOf(program, "[role=img][aria-label='Sunset.heic']"), [0xe0, 0x70, 0x1c]);
    const width = await program.session.execute("return arguments[0].getBoundingClientRect().width", { [ELEMENT]: bar });
    await program.session.clickAt(bar, width / 3, 0);
    await waitFor("the run-through saying so", () =>
      program.session.execute("return [...document.querySelectorAll('[role=status]')].some((e) => e.textContent === arguments[0])", unreadable),
    );
  });
});
