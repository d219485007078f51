import assert from "node:assert/strict";
import { existsSync } from "node:fs";
import { test } from "node:test";

import { probe } from "../lib/library.mjs";
import { waitFor, withProgram } from "../lib/program.mjs";
import { Keys } from "../lib/webdriver.mjs";

const cardTitles = (program) =>
  program.session.execute(
    `return [...document.querySelectorAll('[role="list"][aria-label="Screenshots"] article button[title]')].map((b) => b.title)`,
  );

test("a display screenshot taken from the screenshots screen appears in its grid and goes to the Trash by its shortcut", { timeout: 180000 }, async (t) => {
  await withProgram("screenshots", async (program) => {
    await program.completeOnboarding();
    const missing = await program.unbuilt(["take_screenshot", "list_screenshots", "delete_screenshot"]);
    if (missing.length > 0) return t.skip(`this build has no ${missing.join(", ")}`);
    const settings = (await program.invoke("get_settings")).value;
    const stored = await program.invoke("update_settings", {
      settings: { ...settings, screenshots: { ...settings.screenshots, open_editor_after_capture: false } },
    });
    assert.equal(stored.ok, true, JSON.stringify(stored.rejection));

    await program.goTo("#/screenshots");
    await program.waitForText("No screenshots yet");
    await program.waitForText("0 screenshots · 0 B");
    const display = await waitFor("the Display button", () => program.session.findByText("button", "Display"));
    await program.session.click(display);

    // The library's commands can be built before the capture they hand the picture to: the page
    // then shows that part's not-available answer.
    const outcome = await waitFor(
      '"Screenshot saved" or a not-available answer',
      async () => {
        const text = await program.bodyText();
        if (text.includes("Screenshot saved")) return "saved";
        if (text.includes("is not available in this build")) return "unbuilt";
        return null;
      },
      { timeoutMs: 30000 },
    );
    if (outcome === "unbuilt") return t.skip("the page answered that this build cannot take the screenshot yet");
    await program.waitForText("1 screenshot");
    const [title] = await waitFor("the new card", async () => {
      const titles = await cardTitles(program);
      return titles.length === 1 ? titles : null;
    });
    const shot = (await program.invoke("list_screenshots", { search: null })).value[0];
    assert.equal(shot.title, title);
    assert.ok(existsSync(shot.file_path));
    const facts = await probe(shot.file_path);
    assert.deepEqual([facts.width, facts.height], [shot.width, shot.height]);
    // The saved-picture notice leaves the rest of the page out of WebDriver's visible text, so the
    // card's facts are read from the document.
    const cardFacts = `${shot.width} × ${shot.height} • ${shot.format.toUpperCase()}`;
    await waitFor(`"${cardFacts}" on the card`, async () =>
      (await program.session.execute("return document.body.innerText")).includes(cardFacts),
    );
    await program.screenshot("grid");

    // Selected, the card answers the Trash shortcut.
    const card = await program.session.find(`[role="list"][aria-label="Screenshots"] article button[title]`);
    await program.session.click(card);
    await program.session.chord(Keys.Control, Keys.Backspace);
    await program.waitForText("to Trash?");
    const confirm = await waitFor("the confirm button", () => program.session.findByText("[role='dialog'] button", "Move to Trash"));
    await program.session.click(confirm);
    await program.waitForText("No screenshots yet");
    assert.equal(existsSync(shot.file_path), false);
  });
});
