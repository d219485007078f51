import assert from "node:assert/strict";
import { test } from "node:test";

import { addClipRecording } from "../lib/library.mjs";
import { scaled, waitFor, withProgram } from "../lib/program.mjs";

const recordingId = "55555555-5555-4555-8555-555555555555";

// The test's desktop has no file manager on a session bus and no application for folders: showing
// a recording in the file manager says so, as any other failed opening does, instead of nothing.
test("showing a file with no file manager says why", { timeout: scaled(180000) }, async () => {
  await withProgram("reveal-without-file-manager", async (program) => {
    await program.completeOnboarding();
    await addClipRecording(program, { id: recordingId, title: "Shown", seconds: 1 });

    const answer = await program.invoke("reveal_recording", { id: recordingId });
    assert.equal(answer.ok, false);
    assert.deepEqual(answer.rejection, { code: "Io", message: "No file manager could show the file" });

    await program.goTo(`#/recordings/${recordingId}`);
    await program.watchNotices();
    const button = await waitFor(
      "the reveal button",
      async () => (await program.session.findAll("button[aria-label='Reveal in File Manager']:not([disabled])"))[0],
    );
    await program.session.click(button);
    const notice = await program.waitForNotice("Couldn't reveal in the file manager");
    assert.match(notice, /No file manager could show the file/);
    await program.screenshot("reveal-refused");
  });
});
