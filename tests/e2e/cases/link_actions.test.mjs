import assert from "node:assert/strict";
import { execFile, spawn } from "node:child_process";
import { readFileSync } from "node:fs";
import { join } from "node:path";
import { test } from "node:test";
import { promisify } from "node:util";

import { buildDir, scaled, waitFor, withProgram } from "../lib/program.mjs";

const run = promisify(execFile);
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// A session bus of the case's own with a stand-in notification service, so the program's
// notifications can be read; both are stopped by their pids at the end.
async function privateBus() {
  const { stdout } = await run("dbus-daemon", ["--session", "--fork", "--print-address=1", "--print-pid=1"]);
  const [address, pid] = stdout.trim().split("\n");
  const env = { ...process.env, DBUS_SESSION_BUS_ADDRESS: address };
  const sink = spawn(join(buildDir, "tests", "e2e", "notification-sink"), [], { env, stdio: ["ignore", "pipe", "inherit"] });
  let received = "";
  sink.stdout.on("data", (d) => (received += d));
  await waitFor("the notification service", () => received.includes("ready"));
  return {
    address,
    notifications: () => received.split("\n").filter((l) => l.startsWith("{")).map((l) => JSON.parse(l)),
    stop() {
      sink.kill();
      process.kill(Number(pid));
    },
  };
}

// A link opened with the desktop's own opener reaches the running program through the handler entry
// the program made the links' default; with URL actions on, record/toggle starts a recording and the
// same link again stops it, shows it and notifies.
test("gio open record/toggle twice records, shows the finished recording and notifies", { timeout: scaled(180000) }, async (t) => {
  const bus = await privateBus();
  process.env.DBUS_SESSION_BUS_ADDRESS = bus.address;
  try {
    await withProgram("link-actions", async (program) => {
      const open = (link) => run("gio", ["open", link], { env: program.env, timeout: scaled(20000) });
      const recorderState = async () => (await program.invoke("get_recorder_state")).value.state;

      await program.completeOnboarding();
      await program.updateSettings((current) => ({
        ...current,
        integrations: { ...current.integrations, allow_url_actions: true },
        notifications: { ...current.notifications, enabled: true },
        recording: { ...current.recording, microphone: false, system_audio: false },
        storage: { ...current.storage, recordings_dir: join(program.env.HOME, "Videos", "kovane capture Recordings") },
      }));

      await open("kovane-capture://record/toggle");
      const started = await waitFor(
        "the recording to start, or its refusal",
        async () =>
          (await recorderState()) === "recording" ||
          bus.notifications().some((n) => n.body.startsWith("Recording is not available in this build")),
        { timeoutMs: 30000 },
      );
      if ((await recorderState()) !== "recording") {
        t.skip("the recording actions are not built yet");
        return;
      }
      assert.ok(started);
      await sleep(2000);
      await open("kovane-capture://record/toggle");
      const route = await waitFor(
        "the finished recording's page",
        async () => {
          const hash = await program.route();
          return /^#\/recordings\/[A-Za-z0-9-]+\?completed=1$/.test(hash) && hash;
        },
        { timeoutMs: 60000 },
      );
      const id = /^#\/recordings\/([A-Za-z0-9-]+)/.exec(route)[1];
      assert.equal((await program.invoke("get_recording", { id })).ok, true);
      // The page opens the recording, then acknowledges the recorder, which returns it to idle.
      await waitFor("the recorder acknowledged", async () => (await recorderState()) === "idle");
      await waitFor("the notification", () => bus.notifications().some((n) => n.summary === "Recording completed."));
      const notice = bus.notifications().find((n) => n.summary === "Recording completed.");
      assert.equal(notice.app_name, "kovane capture");
      assert.equal(notice.desktop_entry, "com.kovane.capture");
      const log = readFileSync(join(program.dir, "driver.log"), "utf8");
      assert.equal((log.match(/link kovane-capture:\/\/record\/toggle -> ToggleRecording/g) ?? []).length, 2);
    });
  } finally {
    bus.stop();
  }
});
