// The area selection on a private X server: drawing, keys, the aspect ratio, typed sizes, one
// selection at a time, and two displays at two pixels per point.
import { test, before, after, describe } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { join } from "node:path";

import { openSession, waitFor, sideBySide, settle } from "./session.mjs";

const cancelled = { ok: false, error: { code: "Cancelled", message: "Area selection was cancelled" } };

// Starts a selection in the background and waits for its overlay.
async function startSelection(s, params) {
  const pending = s.driver.replies.length;
  await s.driver.call("select_area", params, { background: true });
  await waitFor("the overlay", () => s.windowShown("Area selection"));
  await waitFor("the controls", () => s.windowShown("Area selection controls"));
  await settle(200);
  return pending;
}

async function answer(s, pending) {
  const { reply } = await s.driver.reply(pending);
  await waitFor("the overlay gone", async () => !(await s.windowShown("Area selection")));
  return reply;
}

describe("one display", () => {
  let s;
  let displayId;
  before(async () => {
    s = await openSession({ width: 1440, height: 900 });
    s.startDriver();
    displayId = (await s.driver.call("enumerate_displays")).result[0].id;
  });
  after(async () => s.close());

  test("a drag gives the dragged rectangle; Ctrl+Return copies a screenshot's", async () => {
    for (const { purpose, key, action } of [
      { purpose: "record", key: "Return", action: "capture" },
      { purpose: "record", key: "ctrl+Return", action: "capture" },
      { purpose: "screenshot", key: "Return", action: "capture" },
      { purpose: "screenshot", key: "ctrl+Return", action: "clipboard" },
    ]) {
      const pending = await startSelection(s, { purpose, live: true });
      await s.drag({ x: 100, y: 100 }, { x: 400, y: 300 });
      await settle(200);
      await s.x("xdotool", "key", key);
      assert.deepEqual(
        await answer(s, pending),
        { ok: true, result: { display_id: displayId, rect: { x: 100, y: 100, width: 300, height: 200 }, action } },
        `${key} on a ${purpose} selection`,
      );
    }
  });

  test("an area confirmed over the frozen screens is what the next area screenshot shows", async (t) => {
    await s.x("xsetroot", "-solid", "#158A00");
    const pending = await startSelection(s, { purpose: "screenshot" });
    // The desktop changes under the overlay; the selection was made on the picture taken before.
    await s.x("xsetroot", "-solid", "#808080");
    await s.drag({ x: 100, y: 100 }, { x: 400, y: 300 });
    await settle(200);
    await s.x("xdotool", "key", "Return");
    const { result } = await answer(s, pending);
    const output = join(s.home, "area.png");
    const shot = await s.driver.call("take_screenshot", {
      source: { type: "area", display_id: result.display_id, rect: result.rect },
      output_path: output,
      format: "png",
      show_cursor: false,
    });
    if (!shot.ok && shot.error.code === "NotSupported") return t.skip("this build takes no screenshots");
    assert.equal(shot.ok, true, JSON.stringify(shot));
    assert.deepEqual([shot.result.width, shot.result.height], [300, 200]);
    const centre = execFileSync("convert", [output, "-crop", "1x1+150+100", "-depth", "8", "txt:-"]).toString();
    assert.match(centre, /#158A00/i);
  });

  test("a selection under 16 points is dropped, Return then does nothing and Escape cancels", async () => {
    const pending = await startSelection(s, { purpose: "screenshot" });
    await s.drag({ x: 500, y: 500 }, { x: 510, y: 510 }, 4);
    await s.x("xdotool", "key", "Return");
    await settle(500);
    assert.equal(s.driver.replies.length, pending, "Return without a selection answers nothing");
    await s.x("xdotool", "key", "Escape");
    assert.deepEqual(await answer(s, pending), cancelled);
  });

  test("F takes the whole display, Shift+F does not", async () => {
    const pending = await startSelection(s, { purpose: "screenshot" });
    await s.x("xdotool", "key", "shift+f");
    await settle(400);
    assert.equal(s.driver.replies.length, pending);
    await s.x("xdotool", "key", "f");
    assert.deepEqual(await answer(s, pending), {
      ok: true,
      result: { display_id: displayId, rect: { x: 0, y: 0, width: 1440, height: 900 }, action: "capture" },
    });
  });

  test("16:9 keeps the ratio while dragging, and a double click inside confirms", async () => {
    const pending = await startSelection(s, { aspect_ratio: "16:9", purpose: "screenshot" });
    await s.drag({ x: 100, y: 100 }, { x: 260, y: 110 }, 8);
    await settle(200);
    await s.x("xdotool", "mousemove", "150", "150", "click", "--repeat", "2", "--delay", "80", "1");
    assert.deepEqual(await answer(s, pending), {
      ok: true,
      result: { display_id: displayId, rect: { x: 100, y: 100, width: 160, height: 90 }, action: "capture" },
    });
  });

  test("a second selection is refused while one runs; the panel's Cancel ends the first", async () => {
    const pending = await startSelection(s, {});
    assert.deepEqual(await s.driver.call("select_area", { purpose: "screenshot" }), {
      ok: false,
      error: { code: "InvalidState", message: "An area selection is already in progress" },
    });
    const controls = await s.window("Area selection controls");
    const cancel = (await s.layout("selection", "record")).items.find((i) => i.control === "cancel");
    await s.click(controls.x + cancel.x + cancel.width / 2, controls.y + cancel.y + cancel.height / 2);
    // The refusal was answered first.
    assert.deepEqual(await answer(s, pending + 1), cancelled);
  });

  test("a drag that ends over the control panel ends where the button was released there", async () => {
    for (const kind of ["drawn", "moved"]) {
      const pending = await startSelection(s, { purpose: "screenshot" });
      const controls = await s.window("Area selection controls");
      const end = { x: controls.x + Math.round(controls.width / 2), y: controls.y + Math.round(controls.height / 2) };
      let from;
      let rect;
      if (kind === "drawn") {
        from = { x: end.x - 640, y: end.y - 360 };
        rect = { x: from.x, y: from.y, width: 640, height: 360 };
      } else {
        await s.drag({ x: 100, y: 100 }, { x: 300, y: 200 });
        from = { x: 150, y: 150 };
        rect = { x: 100 + end.x - from.x, y: 100 + end.y - from.y, width: 200, height: 100 };
      }
      await s.drag(from, end, 8);
      // The pointer comes back over the overlay after the release: the drag has ended.
      await s.x("xdotool", "mousemove", "300", "300");
      await settle(300);
      await s.x("xdotool", "key", "Return");
      assert.deepEqual(
        await answer(s, pending),
        { ok: true, result: { display_id: displayId, rect, action: "capture" } },
        `a selection ${kind} onto the panel`,
      );
    }
  });

  test("a size typed into the panel keeps the left and bottom edges", async () => {
    const pending = await startSelection(s, { purpose: "screenshot" });
    await s.drag({ x: 200, y: 200 }, { x: 500, y: 400 });
    const controls = await s.window("Area selection controls");
    const layout = await s.layout("selection", "screenshot");
    const field = layout.items.find((i) => i.control === "width");
    const fieldX = controls.x + field.x + field.width / 2;
    await s.click(fieldX, controls.y + controls.height / 2);
    for (let i = 0; i < 4; i++) await s.x("xdotool", "key", "BackSpace");
    await s.x("xdotool", "type", "120");
    await s.x("xdotool", "key", "Tab");
    for (let i = 0; i < 4; i++) await s.x("xdotool", "key", "BackSpace");
    await s.x("xdotool", "type", "abc");
    await s.x("xdotool", "key", "Return");
    await settle(200);
    await s.x("xdotool", "key", "Return");
    assert.deepEqual(await answer(s, pending), {
      ok: true,
      result: { display_id: displayId, rect: { x: 200, y: 200, width: 120, height: 200 }, action: "capture" },
    });
  });
});

describe("two displays at two pixels a point", () => {
  let s;
  let displays;
  before(async () => {
    s = await openSession({
      width: 1440,
      height: 900,
      monitors: sideBySide,
      env: { GDK_SCALE: "2" },
    });
    s.startDriver();
    displays = (await s.driver.call("enumerate_displays")).result;
  });
  after(async () => s.close());

  test("each display has its overlay and answers in its own points", async () => {
    const right = displays.find((d) => d.name === "RIGHT");
    const left = displays.find((d) => d.name === "LEFT");
    assert.ok(right && left, JSON.stringify(displays));

    let pending = await startSelection(s, {});
    const shown = await s.x("xdotool", "search", "--onlyvisible", "--name", "^Area selection$");
    assert.equal(shown.trim().split("\n").length, 2);
    // Pixels 820,100 to 1020,300 on the right display: points 50,50 to 150,150 of it.
    await s.drag({ x: 820, y: 100 }, { x: 1020, y: 300 });
    await settle(200);
    await s.x("xdotool", "key", "Return");
    assert.deepEqual(await answer(s, pending), {
      ok: true,
      result: { display_id: right.id, rect: { x: 50, y: 50, width: 100, height: 100 }, action: "capture" },
    });

    // A drag that ends over the other display ends there: it stops at its own display's edge, and
    // the pointer coming back afterwards changes nothing.
    pending = await startSelection(s, {});
    await s.drag({ x: 100, y: 100 }, { x: 900, y: 300 });
    await s.x("xdotool", "mousemove", "300", "500");
    await settle(300);
    await s.x("xdotool", "key", "Return");
    assert.deepEqual(await answer(s, pending), {
      ok: true,
      result: { display_id: left.id, rect: { x: 50, y: 50, width: 310, height: 100 }, action: "capture" },
    });

    pending = await startSelection(s, { purpose: "screenshot" });
    await s.x("xdotool", "mousemove", "100", "100");
    await settle(200);
    await s.x("xdotool", "key", "f");
    assert.deepEqual(await answer(s, pending), {
      ok: true,
      result: { display_id: left.id, rect: { x: 0, y: 0, width: 360, height: 450 }, action: "capture" },
    });
  });

  test("a display taken away or added ends the selection", async () => {
    for (const change of [
      ["--delmonitor", "RIGHT"],
      ["--setmonitor", "RIGHT", "720/300x900/200+720+0", "none"],
    ]) {
      const pending = await startSelection(s, {});
      await s.x("xrandr", ...change);
      assert.deepEqual(await answer(s, pending), {
        ok: false,
        error: { code: "DisplayUnavailable", message: "The display configuration changed during area selection" },
      });
    }
  });
});
