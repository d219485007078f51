import assert from "node:assert/strict";
import { execFile } from "node:child_process";
import { existsSync } from "node:fs";
import { test } from "node:test";
import { promisify } from "node:util";

import { probe } from "../lib/library.mjs";
import { scaled, waitFor, withProgram } from "../lib/program.mjs";

const run = promisify(execFile);
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// The screenshot actions reached through links, as a second launch hands them over, with the real
// selection overlay and scrolling-capture controls driven by the X pointer and keyboard.
test("screenshot links take a display or a selected area, stay silent when dismissed and run the scrolling capture", { timeout: scaled(240000) }, async () => {
  await withProgram("screenshot-actions", async (program) => {
    const x = async (tool, ...args) => (await run(tool, args, { env: program.env, timeout: scaled(10000) })).stdout;
    const shown = async (name) => {
      try {
        return /Map State: IsViewable/.test(await x("xwininfo", "-name", name));
      } catch {
        return false;
      }
    };
    const geometry = async (name) => {
      const out = await x("xwininfo", "-name", name);
      const value = (label) => Number(new RegExp(`${label}:\\s+(-?\\d+)`).exec(out)[1]);
      return { x: value("Absolute upper-left X"), y: value("Absolute upper-left Y"), width: value("Width") };
    };
    const drag = async (from, to) => {
      await x("xdotool", "mousemove", String(from.x), String(from.y), "mousedown", "1");
      for (let i = 1; i <= 10; i++) {
        await x("xdotool", "mousemove", String(from.x + ((to.x - from.x) * i) / 10), String(from.y + ((to.y - from.y) * i) / 10));
      }
      await x("xdotool", "mouseup", "1");
    };
    const link = async (path) => {
      const second = await program.launchAgain([`kovane-capture://${path}`]);
      assert.equal(second.code, 0, `second launch ended with ${second.code ?? second.signal}:\n${second.output}`);
    };
    // Opens the selection through a link and draws a 400 × 300 area on it.
    const selectArea = async (path) => {
      await link(path);
      await waitFor("the area selection", () => shown("Area selection"), { timeoutMs: 20000 });
      await sleep(300);
      await drag({ x: 200, y: 150 }, { x: 600, y: 450 });
      await sleep(200);
    };
    const shots = async () => (await program.invoke("list_screenshots", { search: null })).value;

    await program.completeOnboarding();
    await program.updateSettings((current) => ({
      ...current,
      integrations: { ...current.integrations, allow_url_actions: true },
      screenshots: { ...current.screenshots, ask_area_first: false, open_editor_after_capture: true, timer_seconds: 0 },
    }));
    await program.goTo("#/");

    // The display under the pointer, stored and opened in the annotation editor.
    await link("screenshot/full");
    const [display] = await waitFor("the display screenshot", async () => ((await shots()).length === 1 ? shots() : null), {
      timeoutMs: 30000,
    });
    await waitFor("the editor of the new screenshot", async () => (await program.route()) === `#/screenshots/${display.id}/edit`);
    assert.ok(existsSync(display.file_path));
    const facts = await probe(display.file_path);
    assert.deepEqual([facts.width, facts.height], [display.width, display.height]);
    await program.goTo("#/");

    // An area confirmed with Return is stored at the selected size; it is previewed, not opened.
    await selectArea("screenshot/area");
    await x("xdotool", "key", "Return");
    const area = await waitFor("the area screenshot", async () => (await shots()).find((s) => s.id !== display.id), {
      timeoutMs: 30000,
    });
    assert.deepEqual([area.width, area.height], [400, 300]);
    assert.equal(await program.route(), "#/");

    // A dismissed selection stores nothing and leaves the window where it was.
    await link("screenshot/area");
    await waitFor("the area selection", () => shown("Area selection"), { timeoutMs: 20000 });
    await sleep(300);
    await x("xdotool", "key", "Escape");
    await waitFor("the selection to close", async () => !(await shown("Area selection")));
    await sleep(1000);
    assert.equal((await shots()).length, 2);
    assert.equal(await program.route(), "#/");

    // The scrolling capture: started on a selected area, cancelled from its controls, started
    // again and finished from them into the library.
    const controls = "Scrolling capture controls";
    const press = async (fromRight) => {
      const panel = await geometry(controls);
      await x("xdotool", "mousemove", String(panel.x + panel.width - fromRight), String(panel.y + 26), "click", "1");
    };
    await selectArea("screenshot/scroll");
    await x("xdotool", "key", "Return");
    await waitFor("the scrolling-capture controls", () => shown(controls), { timeoutMs: 20000 });
    await press(98); // Cancel, left of Done
    await waitFor("the controls to go after Cancel", async () => !(await shown(controls)));
    await sleep(1000);
    assert.equal((await shots()).length, 2);

    await selectArea("screenshot/scroll");
    await x("xdotool", "key", "Return");
    await waitFor("the scrolling-capture controls", () => shown(controls), { timeoutMs: 20000 });
    await sleep(1000); // a few grabs
    await press(24); // Done, at the right end
    await waitFor("the controls to go after Done", async () => !(await shown(controls)));
    const tall = await waitFor("the scrolling screenshot", async () => (await shots()).find((s) => ![display.id, area.id].includes(s.id)), {
      timeoutMs: 30000,
    });
    assert.equal(tall.width, 400);
    assert.ok(existsSync(tall.file_path));
    assert.equal(await program.route(), "#/");
  });
});
