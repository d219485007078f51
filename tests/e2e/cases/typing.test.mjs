import assert from "node:assert/strict";
import { execFile } from "node:child_process";
import { mkdirSync } from "node:fs";
import { join } from "node:path";
import { test } from "node:test";
import { promisify } from "node:util";

import { addClipRecording, isoTime, sql } from "../lib/library.mjs";
import { scaled, waitFor, withProgram } from "../lib/program.mjs";
import { ELEMENT, Keys } from "../lib/webdriver.mjs";

const run = promisify(execFile);
const recordingId = "45454545-4545-4545-8545-454545454545";
const screenshotId = "46464646-4646-4646-8646-464646464646";
const Tab = "\uE004";

const addClip = (program, seconds = 8) => addClipRecording(program, { id: recordingId, title: "Typing Clip", seconds });

// Focuses the field and selects what it holds, then sends the text one key per driver command with no
// pause between them, as fast as the driver delivers keys, and leaves the field with Tab.
async function typeFast(program, css, text) {
  const field = await waitFor(`the field ${css}`, () => program.session.find(css));
  await program.session.execute("const field = arguments[0]; field.focus(); field.select();", { [ELEMENT]: field });
  for (const key of text) await program.session.command("POST", `/element/${field}/value`, { text: key });
  await program.session.command("POST", `/element/${field}/value`, { text: Tab });
  return field;
}

const fieldValue = (program, field) => program.session.execute("return arguments[0].value", { [ELEMENT]: field });

// The edit the editor holds, as its safety copy with the host shows it once written.
const keptEdit = async (program) => (await program.invoke("get_edit_draft", { recording_id: recordingId })).value?.edit ?? null;

async function openTab(program, name) {
  await program.session.click(await waitFor(`the ${name} tab`, () => program.session.findByText("[role=tab]", name)));
}

async function press(program, css, text) {
  await program.session.click(await waitFor(`the button ${text}`, () => program.session.findByText(css, text)));
}

test("keys typed as fast as the driver sends them all reach a title, a mark, a caption, an annotation and a setting", { timeout: scaled(300000) }, async () => {
  await withProgram("typing-fast", async (program) => {
    await program.completeOnboarding();
    await program.updateSettings((settings) => ({ ...settings, on_device: { ...settings.on_device, captions: true } }));
    await addClip(program);
    await program.goTo(`#/editor/${recordingId}`);
    await program.waitForText("Non-destructive");
    await waitFor("the video's metadata", () => program.session.execute("return document.querySelector('video')?.readyState >= 1"));

    // A title.
    await openTab(program, "Text");
    await press(program, "button", "Add Title");
    const titleText = "Hello from kovane";
    const title = await typeFast(program, "input[aria-label='Title text']", titleText);
    assert.equal(await fieldValue(program, title), titleText);
    await waitFor("the title kept", async () => (await keptEdit(program))?.titles?.[0]?.text === titleText);

    // A caption typed by hand.
    await press(program, "button", "Type captions by hand instead");
    await press(program, "button", "Add at 0.0s");
    const captionText = "Every key of this caption stays";
    const caption = await typeFast(program, "textarea[aria-label='Caption 1']", captionText);
    assert.equal(await fieldValue(program, caption), captionText);
    await waitFor("the caption kept", async () => (await keptEdit(program))?.captions?.segments?.[0]?.text === captionText);

    // A text mark.
    await openTab(program, "Marks");
    await press(program, "[role=tabpanel] button", "Text");
    const markText = "Click the blue button";
    const mark = await typeFast(program, "input[aria-label='Mark text']", markText);
    assert.equal(await fieldValue(program, mark), markText);
    await waitFor("the mark kept", async () => (await keptEdit(program))?.regions?.find((region) => region.kind === "text")?.text === markText);
    // Everything typed is still there together: no field took another's keys back.
    const edit = await keptEdit(program);
    assert.equal(edit.titles[0].text, titleText);
    assert.equal(edit.captions.segments[0].text, captionText);

    // A setting.
    await program.goTo("#/settings/storage");
    const templateText = "Take {date} at {time} typed fast";
    const template = await typeFast(program, "input[aria-label='File name template']", templateText);
    assert.equal(await fieldValue(program, template), templateText);
    await waitFor("the template stored", async () => (await program.invoke("get_settings")).value.storage.file_name_template === templateText);

    // An annotation's text, on a JPEG, whose document goes with the source when a copy is saved.
    const folder = (await program.invoke("get_settings")).value.storage.screenshots_dir;
    mkdirSync(folder, { recursive: true });
    const path = join(folder, "Typed.jpg");
    await run("ffmpeg", ["-v", "error", "-y", "-f", "lavfi", "-i", "testsrc2=size=480x300", "-frames:v", "1", path]);
    await sql(
      program,
      `INSERT INTO screenshots (id, file_path, title, width, height, file_size, format, thumbnail_path, created_at)
       VALUES ('${screenshotId}', '${path}', 'Typed', 480, 300, 1000, 'jpeg', NULL, '${isoTime(new Date())}');`,
    );
    await program.goTo(`#/screenshots/${screenshotId}/edit`);
    await waitFor("the decoded picture", async () =>
      (await program.session.execute("return document.querySelector('[data-testid=annotation-status]')?.textContent ?? ''")).startsWith("480 × 300"),
    );
    await program.session.click(await program.session.find("[role=toolbar] button[aria-label^='Text (']"));
    await waitFor("the canvas laid out", () =>
      program.session.execute("return (document.querySelector('[data-testid=annotation-canvas]')?.getBoundingClientRect().width ?? 0) > 200"),
    );
    const canvas = await program.session.find("[data-testid=annotation-canvas]");
    await program.session.click(canvas);
    const annotationText = "Look at this part here";
    await typeFast(program, "input[aria-label='Annotation text']", annotationText);
    await waitFor("unsaved changes", async () =>
      (await program.session.execute("return document.querySelector('[data-testid=annotation-status]').textContent")).endsWith("unsaved changes"),
    );
    await program.session.execute("document.activeElement?.blur()");
    await program.watchNotices();
    await program.session.chord(Keys.Control, "s");
    await program.waitForNotice("Saved as a new screenshot", 20000);
    const source = await program.invoke("get_screenshot_data", { id: screenshotId });
    const shapes = JSON.parse(source.value.document_json).shapes;
    assert.deepEqual(
      shapes.filter((shape) => shape.type === "text").map((shape) => shape.text),
      [annotationText],
    );
  });
});

test("a title typed while captions are being made is still there when they arrive", { timeout: scaled(240000) }, async (t) => {
  await withProgram("typing-while-captions", async (program) => {
    await program.completeOnboarding();
    await program.updateSettings((settings) => ({ ...settings, on_device: { ...settings.on_device, captions: true } }));
    // A long sound, so that listening to it lasts while the title is typed.
    await addClip(program, 90);
    const languages = await program.invoke("get_caption_languages");
    if (!languages.ok || !languages.value.languages.some((language) => language.status === "installed")) {
      t.skip("no caption language on this computer");
      return;
    }
    await program.goTo(`#/editor/${recordingId}`);
    await program.waitForText("Non-destructive");
    await openTab(program, "Text");
    const started = Date.now();
    // The button waits for the languages on this computer to be read.
    const make = await waitFor("Make Captions enabled", () =>
      program.session.execute("return [...document.querySelectorAll('button')].find((b) => b.textContent.trim() === 'Make Captions' && !b.disabled) ?? null"),
    );
    await program.session.click(make[ELEMENT]);
    await program.waitForText("Listening on this computer…");
    await press(program, "button", "Add Title");
    const titleText = "Typed while it listens";
    await typeFast(program, "input[aria-label='Title text']", titleText);
    const stillListening = (await program.bodyText()).includes("Listening on this computer…");
    await waitFor("the captions made", async () => !(await program.bodyText()).includes("Listening on this computer…"), {
      timeoutMs: Math.max(60000, 4 * (Date.now() - started)),
    });
    const title = await program.session.execute("return document.querySelector(\"input[aria-label='Title text']\")?.value ?? null");
    assert.equal(title, titleText, "the title outlived the captions' arrival");
    await waitFor("the title kept", async () => (await keptEdit(program))?.titles?.[0]?.text === titleText);
    if (!stillListening) t.diagnostic("the captions came before the title was typed: this run did not overlap them");
  });
});
