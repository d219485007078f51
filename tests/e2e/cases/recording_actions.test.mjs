import assert from "node:assert/strict";
import { test } from "node:test";

import { scaled, waitFor, withProgram } from "../lib/program.mjs";

// What the tray, the shortcuts and the links do reaches the recorder itself: a recording started,
// paused, resumed and stopped from outside the window opens in the window once it is in the library.
test(
  "a recording started, paused and stopped from outside the window opens in the window",
  { timeout: scaled(180000), skip: !process.env.KOVANE_TEST_SINK && "needs the test script's sound server" },
  async () => {
    await withProgram("recording-actions", async (program) => {
      await program.completeOnboarding();
      await program.updateSettings((current) => ({
        ...current,
        integrations: { ...current.integrations, allow_url_actions: true },
      }));
      const recorderState = async () => (await program.invoke("get_recorder_state")).value.state;
      const link = async (path) => {
        const launched = await program.launchAgain([`kovane-capture://${path}`]);
        assert.equal(launched.code, 0, `the launch with ${path} ended with ${launched.code ?? launched.signal}`);
      };

      await link("record/toggle");
      await waitFor("the recording to start", async () => (await recorderState()) === "recording", { timeoutMs: 30000 });
      await link("record/pause");
      await waitFor("the pause", async () => (await recorderState()) === "paused");
      await link("record/resume");
      await waitFor("the resumption", async () => (await recorderState()) === "recording");
      await new Promise((r) => setTimeout(r, 2000));
      await link("record/stop");

      const route = await waitFor(
        "the finished recording in the window",
        async () => {
          const hash = await program.route();
          return /^#\/recordings\/[0-9a-f-]+\?completed=1$/.test(hash) ? hash : null;
        },
        { timeoutMs: 60000 },
      );
      // The page opens the recording, then acknowledges the recorder, which returns it to idle.
      await waitFor("the recorder acknowledged", async () => (await recorderState()) === "idle");
      const id = route.slice("#/recordings/".length, route.indexOf("?"));
      const recording = await program.invoke("get_recording", { id });
      assert.equal(recording.ok, true, JSON.stringify(recording.rejection));
      assert.equal(recording.value.file_exists, true);
      await program.screenshot("completed");
    });
  },
);
