import assert from "node:assert/strict";
import { existsSync } from "node:fs";
import { test } from "node:test";

import { probe } from "../lib/library.mjs";
import { scaled, waitFor, withProgram } from "../lib/program.mjs";
import { Keys } from "../lib/webdriver.mjs";

const cardTitles = (program) =>
  program.session.execute(
    `return [...document.querySelectorAll('[role="list"][aria-label="Screenshots"] article button[title]')].map((b) => b.title)`,
  );

test("a display screenshot taken from the screenshots screen appears in its grid and goes to the Trash by its shortcut", { timeout: scaled(180000) }, async () => {
  await withProgram("screenshots", async (program) => {
    await program.completeOnboarding();
    await program.updateSettings((settings) => ({
      ...settings,
      screenshots: { ...settings.screenshots, open_editor_after_capture: false },
    }));

    await program.goTo("#/screenshots");
    await program.waitForText("No screenshots yet");
    await program.waitForText("0 screenshots · 0 B");
    const display = await waitFor("the Display button", () => program.session.findByText("button", "Display"));
    await program.watchNotices();
    await program.session.click(display);

    // While the saved-picture notice shows, the rest of the page stays open to assistive
    // technology: neither the sidebar nor the main area is hidden from it or made inert.
    await program.waitForNotice("Screenshot saved", 30000);
    const hiddenBehindNotice = await program.session.execute(
      `return ["aside nav", "main"].filter((css) => document.querySelector(css).closest('[aria-hidden="true"], [inert]') !== null)`,
    );
    assert.deepEqual(hiddenBehindNotice, []);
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
    const cardFacts = `${shot.width} × ${shot.height} • ${shot.format.toUpperCase()}`;
    await program.waitForRenderedText(cardFacts);
    await program.screenshot("grid");

    // The card's picture carries its version, so a picture saved over it later loads afresh.
    const source = await program.session.execute(
      `return document.querySelector('[role="list"][aria-label="Screenshots"] article img')?.getAttribute("src") ?? ""`,
    );
    assert.match(source, /[?&]v=/);

    // Found with Ctrl+K: a Return pressed before the search answers runs nothing, and once the hit is
    // shown Return opens that screenshot.
    await program.session.chord(Keys.Control, "k");
    await waitFor("the palette's field", () => program.session.execute("return document.activeElement?.hasAttribute('cmdk-input') ?? false"));
    await program.session.type(title.slice(0, 10));
    await program.session.chord(Keys.Enter);
    const editorRoute = `#/screenshots/${shot.id}/edit`;
    if ((await program.route()) !== editorRoute) {
      await waitFor("the hit highlighted", () =>
        program.session.execute("return document.querySelector('[cmdk-item][aria-selected=true]')?.textContent.includes(arguments[0]) ?? false", title),
      );
      await program.session.chord(Keys.Enter);
    }
    await waitFor("the screenshot opened", async () => (await program.route()) === editorRoute);
    assert.equal((await program.invoke("list_screenshots", { search: null })).value.length, 1, "no screenshot was taken");
    await program.goTo("#/screenshots");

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
