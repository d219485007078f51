import assert from "node:assert/strict";
import { test } from "node:test";

import { addClipRecording } from "../lib/library.mjs";
import { scaled, waitFor, withProgram } from "../lib/program.mjs";

const recordingId = "47474747-4747-4747-8747-474747474747";

async function addClip(program) {
  const { facts } = await addClipRecording(program, { id: recordingId, title: "Draft Clip", seconds: 12 });
  return facts.duration;
}

// A whole set of edits: a trim, a cut, a speed, a zoom and a title.
const editSet = (duration) => ({
  start: 1,
  end: Math.floor(duration * 10) / 10,
  splits: [3, 4],
  cuts: [{ start: 3, end: 4 }],
  speed: 1.5,
  zooms: [{ start: 5, end: 8, rect: { x: 0.25, y: 0.25, width: 0.5, height: 0.5 }, easing: "smooth" }],
  titles: [{ id: "t1", text: "Kept through everything", start: 2, end: 5, position: "bottom", size: "medium" }],
});

const stored = async (program) => (await program.invoke("get_edit_draft", { recording_id: recordingId })).value;
const offerShown = (program) => program.session.execute("return document.querySelector('[data-testid=draft-offer]')?.innerText ?? null");
const exportedLength = (program) => program.session.execute("return document.querySelector('[data-testid=exported-length]')?.textContent ?? ''");

async function press(program, css, text) {
  await program.session.click(await waitFor(`the button ${text}`, () => program.session.findByText(css, text)));
}

// A library with the clip and its kept edits, and the editor opened on it; the kept draft back.
async function openWithDraft(program, extra = {}) {
  await program.completeOnboarding();
  const duration = await addClip(program);
  const draft = { duration, edit: editSet(duration), ...extra };
  assert.equal((await program.invoke("save_edit_draft", { recording_id: recordingId, draft })).ok, true);
  await program.goTo(`#/editor/${recordingId}`);
  await program.waitForText("Non-destructive");
  await waitFor("the video's metadata", () => program.session.execute("return document.querySelector('video')?.readyState >= 1"));
  return draft;
}

const titlesShown = (program) =>
  program.session.execute("return [...document.querySelectorAll(\"input[aria-label='Title text']\")].map((input) => input.value)");

test("kept edits stay offered through later changes until Restore puts the whole set back", { timeout: scaled(240000) }, async () => {
  await withProgram("editor-draft-offer", async (program) => {
    const draft = await openWithDraft(program);
    const offer = await waitFor("the offer", () => offerShown(program));
    assert.match(offer, /Unsaved edits found/);
    assert.match(offer, /weren't exported or saved/);
    const clean = await exportedLength(program);

    // Edits before answering: a title added and a split made. The offer stays, and so does the kept
    // copy, well past the moment a change is kept.
    await program.session.click(await waitFor("the Text tab", () => program.session.findByText("[role=tab]", "Text")));
    await press(program, "button", "Add Title");
    // The playhead two seconds in, by its own keys (Shift with an arrow moves 1 s), then split there.
    await program.session.execute("document.querySelector(\"[aria-label='Playhead']\").focus()");
    await program.session.chord("\uE008", "\uE014");
    await program.session.chord("\uE008", "\uE014");
    await program.session.execute("document.activeElement?.blur()");
    await program.session.type("s");
    await waitFor("the title and the split", async () => (await program.session.execute("return document.querySelectorAll('[data-testid=timeline-split]').length")) === 1);
    // A change is kept 400 ms after it; the wait adds a few of the host's own round trips to that.
    const asked = Date.now();
    await stored(program);
    await new Promise((done) => setTimeout(done, 400 + 5 * (Date.now() - asked) + 200));
    assert.notEqual(await offerShown(program), null, "the offer is still there");
    assert.deepEqual(await stored(program), draft, "the kept copy is untouched");

    // Restore: the whole set is back in one step, and the copy follows it from now on.
    await press(program, "[data-testid=draft-offer] button", "Restore");
    await waitFor("the offer gone", async () => (await offerShown(program)) === null);
    await waitFor("the kept length", async () => (await exportedLength(program)) !== clean);
    assert.deepEqual(await titlesShown(program), ["Kept through everything"]);
    await waitFor("the copy following the restored edit", async () => {
      const now = await stored(program);
      return now?.edit?.speed === 1.5 && now.edit.cuts.length === 1 && now.edit.zooms.length === 1 && now.edit.start === 1;
    });
    // Undo goes back to the edits made before restoring.
    await program.session.execute("document.querySelector('[aria-label=Undo]').click()");
    await waitFor("the edits from before the restore", async () => {
      const titles = await titlesShown(program);
      return titles.length === 1 && titles[0] === "Title";
    });
  });
});

test("edits an export took are offered as such, and Discard drops them", { timeout: scaled(180000) }, async () => {
  await withProgram("editor-draft-exported", async (program) => {
    await openWithDraft(program, { exported: true });
    const offer = await waitFor("the offer", () => offerShown(program));
    assert.match(offer, /Edits from your last export/);
    assert.doesNotMatch(offer, /weren't exported/);

    await press(program, "[data-testid=draft-offer] button", "Discard");
    await waitFor("the offer gone", async () => (await offerShown(program)) === null);
    await waitFor("the kept copy dropped", async () => (await stored(program)) === null);
  });
});

test("an unanswered offer and this visit's edits both come back from a visit to Settings", { timeout: scaled(180000) }, async () => {
  await withProgram("editor-draft-settings", async (program) => {
    const draft = await openWithDraft(program);
    await waitFor("the offer", () => offerShown(program));
    await program.session.click(await waitFor("the Text tab", () => program.session.findByText("[role=tab]", "Text")));
    await press(program, "button", "Add Title");
    await press(program, "a", "Turn On in Settings");
    await waitFor("Settings", async () => (await program.route()).startsWith("#/settings/"));
    await press(program, "a", "Back to Editor");
    await program.waitForText("Non-destructive");

    await waitFor("the offer made again", () => offerShown(program));
    await program.session.click(await waitFor("the Text tab", () => program.session.findByText("[role=tab]", "Text")));
    await waitFor("the title of this visit", async () => (await titlesShown(program)).join() === "Title");
    assert.deepEqual(await stored(program), draft, "the kept copy is still the offered one");
    await press(program, "[data-testid=draft-offer] button", "Restore");
    await waitFor("the kept title", async () => (await titlesShown(program)).join() === "Kept through everything");
  });
});
