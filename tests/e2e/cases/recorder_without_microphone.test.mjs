// A machine with a sound server but no microphone: access to the microphone reads as allowed, the
// recorder says that no microphone was found and records on default settings without one, and the
// microphone setting stays on for when one is plugged in.
import assert from "node:assert/strict";
import { execFile } from "node:child_process";
import { test } from "node:test";
import { promisify } from "node:util";

import { probe } from "../lib/library.mjs";
import { scaled, waitFor, withProgram } from "../lib/program.mjs";

const run = promisify(execFile);

test(
  "without a microphone the recorder records on default settings and keeps the setting",
  { timeout: scaled(240000), skip: !process.env.KOVANE_TEST_MICROPHONE && "needs the test script's sound server" },
  async () => {
    // Each case file has a sound server of its own: this one loses its virtual microphone.
    await run("pactl", ["unload-module", "module-virtual-source"]);
    await withProgram("record-without-microphone", async (program) => {
      await program.completeOnboarding();
      const permissions = await program.invoke("get_permissions");
      assert.equal(permissions.value.microphone, "granted", JSON.stringify(permissions));

      await program.goTo("#/record/screen");
      await program.session.click(await waitFor("the Audio tab", () => program.session.findByText("[role='tab']", "Audio")));
      await program.waitForText("No microphone found.");
      const start = await program.enabledButton("Start Recording");
      await program.session.click(start);
      await program.waitForText("A recording is in progress.", 20000);
      await waitFor(
        "two seconds of recording",
        async () => (await program.session.execute(`return document.querySelector('[role="timer"]')?.textContent ?? ""`)) >= "00:00:02",
        { timeoutMs: 30000 },
      );
      await program.session.click(await program.enabledButton("Stop"));
      const recording = await program.finishedRecording();
      assert.equal(recording.microphone_enabled, false);
      // The system sound is still recorded.
      assert.equal((await probe(recording.file_path)).audioCodec, "aac");
      const settings = (await program.invoke("get_settings")).value;
      assert.equal(settings.recording.microphone, true);
    });
  },
);
