import assert from "node:assert/strict";
import { execFile } from "node:child_process";
import { test } from "node:test";
import { promisify } from "node:util";

import { Program, gone, scaled, waitFor, withProgram, withSystemTray } from "../lib/program.mjs";
import { beneathThePage, blended, near, showing, sidebarSpots, withWindowManager } from "../lib/screen.mjs";

const run = promisify(execFile);

test("with a tray, closing the main window hides it and a second launch brings it back", { timeout: scaled(120000) }, async () => {
  await withSystemTray((tray) => withProgram("window-lifecycle", async (program) => {
    const main = await program.mainWindow();
    assert.equal(main.mapped, true);
    // Until its icon is in the tray, closing the window quits, as it does without a tray.
    await waitFor("the tray icon", () => tray.docked());

    await program.closeWindow(main.id);
    await waitFor("the main window to hide", async () => (await program.mainWindow())?.mapped === false);
    assert.doesNotThrow(() => process.kill(program.pid, 0), "closing the window ended the process");
    // The page lives on behind the hidden window.
    assert.equal((await program.invoke("get_settings")).ok, true);

    const second = await program.launchAgain();
    assert.equal(second.code, 0, `second launch ended with ${second.code ?? second.signal}:\n${second.output}`);
    await waitFor("the main window to show again", async () => (await program.mainWindow())?.mapped === true);
    // Panels such as the capture dock are windows of their own; only main windows count here.
    const windows = await program.windows();
    assert.equal(windows.filter((w) => w.mapped && w.name === main.name).length, 1, "the hand-over opened another window");
    await program.screenshot("shown-again");
  }));
});

// The sidebar is translucent over the window's own background. Read off the X server, which shows what
// a user sees, it must be blended the same way at every paint: where the page is drawn on the processor
// (as for a user without OpenGL on a graphics card) and where it is drawn with OpenGL.
for (const paint of [
  { name: "on the processor", start: { env: { KOVANE_AUTOMATION_PAINT: "user" }, screenshots: false } },
  { name: "with OpenGL", start: {} },
]) {
  test(`drawn ${paint.name}, the sidebar shows the window's background through it after every return from the tray`, { timeout: scaled(180000) }, async () => {
    await withSystemTray(() => withProgram(`sidebar-${paint.start.env ? "processor" : "gl"}`, async (program) => {
      await program.completeOnboarding();
      const { main, points, colour } = await sidebarSpots(program);

      // Where the page paints nothing the window's own background shows, the same at every spot, and
      // never black.
      const background = await beneathThePage(program, main.id, points, "the page's empty picture");
      assert.ok(Math.max(...background) > 64, `the window shows ${background} where the page paints nothing`);
      const expected = blended(colour, background);
      const sidebarBlended = (what) =>
        showing(program, main.id, points, `${what} (${colour} over ${background}: ${expected.map(Math.round)})`, (now) =>
          now.slice(0, 2).every((pixel) => near(pixel, expected)),
        );
      await sidebarBlended("the sidebar over the window's background");

      for (let round = 1; round <= 2; round++) {
        await program.closeWindow(main.id);
        await waitFor("the main window to hide", async () => (await program.mainWindow())?.mapped === false);
        const second = await program.launchAgain();
        assert.equal(second.code, 0, `second launch ended with ${second.code ?? second.signal}:\n${second.output}`);
        await waitFor("the main window to show again", async () => (await program.mainWindow())?.mapped === true);
        await sidebarBlended(`the sidebar as before after return ${round} from the tray`);
      }
    }, paint.start));
  });
}

// Without a tray there is nothing to bring a hidden window back from: closing it quits, as does
// Ctrl+Q in the window.
test("without a tray, closing the main window or pressing Ctrl+Q quits", { timeout: scaled(120000) }, async () => {
  await withProgram("close-quits", async (program) => {
    const main = await program.mainWindow();
    await program.closeWindow(main.id);
    await waitFor("the program to quit", async () => gone(program.pid));
  });
  await withProgram("ctrl-q-quits", async (program) => {
    const main = await program.mainWindow();
    await program.pressKeys(main.id, "ctrl+q");
    await waitFor("the program to quit", async () => gone(program.pid));
  });
});

test("a link given to a second launch reaches the running program", { timeout: scaled(120000) }, async () => {
  await withProgram("link-handover", async (program) => {
    await program.completeOnboarding();
    await program.updateSettings((current) => ({
      ...current,
      integrations: { ...current.integrations, allow_url_actions: true },
    }));
    await program.goTo("#/");
    const main = await program.mainWindow();

    const second = await program.launchAgain(["kovane-capture://open/settings"]);
    assert.equal(second.code, 0, `second launch ended with ${second.code ?? second.signal}:\n${second.output}`);
    await waitFor("the link to open the settings", async () => (await program.route()) === "#/settings");
    const windows = await program.windows();
    assert.equal(windows.filter((w) => w.mapped && w.name === main.name).length, 1, "the hand-over opened another window");
  });
});

const shownMain = (program, wanted = () => true) =>
  waitFor("the main window", async () => {
    const main = await program.mainWindow();
    return main?.mapped && wanted(main) ? main : null;
  });

// Where the window's content lies on the screen (the listing gives it within the window manager's frame).
async function onScreen(program, id) {
  const { stdout } = await run("xdotool", ["getwindowgeometry", "--shell", String(id)], { env: program.env });
  const values = Object.fromEntries(stdout.trim().split("\n").map((line) => line.split("=")));
  return { x: Number(values.X), y: Number(values.Y), width: Number(values.WIDTH), height: Number(values.HEIGHT) };
}

async function screenSize(program) {
  const { stdout } = await run("xdotool", ["getdisplaygeometry"], { env: program.env });
  const [width, height] = stdout.trim().split(/\s+/).map(Number);
  return { width, height };
}

test("the main window opens centred at 1280 x 820 after a start that left it moved, resized and maximised", { timeout: scaled(240000) }, async () => {
  await withWindowManager(async () => {
    await withProgram("window-placement", async (program) => {
      const main = await shownMain(program);
      await run("xdotool", ["windowsize", String(main.id), "1100", "700"], { env: program.env });
      await run("xdotool", ["windowmove", String(main.id), "40", "30"], { env: program.env });
      await shownMain(program, (m) => m.width === 1100 && m.height === 700);
      await program.maximize(main.id);
      await shownMain(program, (m) => m.maximized);
      await program.pressKeys(main.id, "ctrl+q");
      await waitFor("the program to quit", async () => gone(program.pid));
    });

    const again = await Program.start("window-placement", { reuse: true });
    try {
      const main = await shownMain(again);
      assert.equal(main.maximized, false);
      // The page's size: the X window may be larger by the frame GTK draws around it.
      assert.deepEqual(await again.session.execute("return [innerWidth, innerHeight]"), [1280, 820]);
      const screen = await screenSize(again);
      const placed = await onScreen(again, main.id);
      // Centred across; down the screen a title bar the window manager puts above it may shift it.
      assert.ok(Math.abs(placed.x + placed.width / 2 - screen.width / 2) <= 1, `${JSON.stringify(placed)} on ${JSON.stringify(screen)}`);
      assert.ok(Math.abs(placed.y + placed.height / 2 - screen.height / 2) <= 40, `${JSON.stringify(placed)} on ${JSON.stringify(screen)}`);
    } finally {
      await again.stop();
    }
  });
});
