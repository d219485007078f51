// The colour beneath the page is the page's own background for the theme it shows, read off the X
// server as a user sees it, on a light or dark desktop with a window manager (Debian's openbox): at
// a start in the stored Dark theme on a light desktop, as the user changes the theme, where the
// theme follows the desktop's dark preference, and when the window is mapped again after a
// minimise (as after a recording's Stop).
import assert from "node:assert/strict";
import { execFile } from "node:child_process";
import { test } from "node:test";
import { promisify } from "node:util";

import { Program, scaled, waitFor, withProgram } from "../lib/program.mjs";
import { beneathThePage, blended, near, rgb, showing, sidebarSpots, withWindowManager } from "../lib/screen.mjs";

const run = promisify(execFile);

const isDark = (pixel) => Math.max(...pixel) < 60;

function rootIsDark(program) {
  return program.session.execute("return document.documentElement.classList.contains('dark')");
}

async function chooseTheme(program, theme) {
  await program.updateSettings((current) => ({ ...current, appearance: { ...current.appearance, theme } }));
  await waitFor(`the page in the ${theme} theme`, async () => (await rootIsDark(program)) === (theme === "dark"));
}

// The sidebar's empty background as the window shows it once the page is uncovered, the page's own
// background (its opaque content area) and the colour beneath the page. The last two are read from
// pictures drawn after the page was first shown: the colour beneath with the page's content hidden,
// then the sidebar once it is drawn again over it.
async function sidebarOnScreen(program, what) {
  const { main, points, colour, content } = await sidebarSpots(program);
  // While the window's cover is over the page the three spots show one colour; the page's sidebar
  // differs from its content area, which shows the page's background.
  const [, , page] = await showing(program, main.id, points, `${what}: the page uncovered (its background ${content})`, (now) =>
    near(now[2], rgb(content)) && !near(now[0], now[2], 1),
  );
  const beneath = await beneathThePage(program, main.id, points, `${what}: the colour beneath the page`);
  const expected = blended(colour, beneath);
  const [sidebar] = await showing(program, main.id, points, `${what}: the sidebar (${colour} over ${beneath})`, (now) =>
    now.slice(0, 2).every((pixel) => near(pixel, expected)),
  );
  return { sidebar, page, beneath, main, points };
}

// What the X server itself shows of the window as it is mapped again, before the program draws
// anything: the program is held stopped while the window manager restores its minimised window.
async function shownAsMappedAgain(program, main, points) {
  await run("xdotool", ["windowminimize", String(main.id)], { env: program.env });
  await waitFor("the window minimised", async () => (await program.mainWindow())?.mapped === false);
  process.kill(program.pid, "SIGSTOP");
  try {
    await run("xdotool", ["windowactivate", String(main.id)], { env: program.env });
    await waitFor("the window mapped again", async () => (await program.mainWindow())?.mapped === true);
    const [shown] = await showing(program, main.id, points, "the window's own picture", (now) =>
      now.every((p) => p.join() === now[0].join()),
    );
    return shown;
  } finally {
    process.kill(program.pid, "SIGCONT");
  }
}

const paints = [
  { name: "on the processor", env: { KOVANE_AUTOMATION_PAINT: "user" }, screenshots: false },
  { name: "with OpenGL", env: {}, screenshots: true },
];

for (const paint of paints) {
  test(`drawn ${paint.name} on a light desktop, a start in the stored Dark theme paints the sidebar as dark as choosing Dark does, and so does the window mapped again`, { timeout: scaled(240000) }, async () => {
    const name = `dark-start-${paint.env.KOVANE_AUTOMATION_PAINT ? "processor" : "gl"}`;
    const options = { env: { ...paint.env, GTK_THEME: "Adwaita" }, screenshots: paint.screenshots };
    await withWindowManager(async () => {
      await withProgram(name, async (program) => {
        await program.completeOnboarding();
        await chooseTheme(program, "dark");
      }, options);

      const program = await Program.start(name, { ...options, reuse: true });
      try {
        const start = await sidebarOnScreen(program, "the Dark start");
        assert.ok(isDark(start.page), `the page's background at the start: ${start.page}`);
        assert.ok(near(start.beneath, start.page), `beneath the page ${start.beneath}, the page's background ${start.page}`);
        assert.ok(isDark(start.sidebar), `the sidebar at the start: ${start.sidebar}`);

        // Restored while the program cannot draw, the window shows its own colour: the page's.
        const restored = await shownAsMappedAgain(program, start.main, start.points);
        assert.ok(near(restored, start.page), `the window mapped again ${restored}, the page's background ${start.page}`);

        await chooseTheme(program, "light");
        const light = await sidebarOnScreen(program, "Light chosen");
        assert.ok(!isDark(light.page), `the page's background in the Light theme: ${light.page}`);
        assert.ok(near(light.beneath, light.page), `beneath the Light page ${light.beneath}, its background ${light.page}`);
        await chooseTheme(program, "dark");
        const live = await sidebarOnScreen(program, "Dark chosen");
        assert.ok(near(live.beneath, live.page), `beneath the page ${live.beneath}, the page's background ${live.page}`);
        assert.ok(near(start.sidebar, live.sidebar, 3), `the sidebar at the start ${start.sidebar}, with Dark chosen ${live.sidebar}`);
      } catch (err) {
        err.message += `\n--- driver and program log ---\n${program.logTail()}`;
        throw err;
      } finally {
        await program.stop();
      }
    });
  });
}

test("with the desktop's dark preference and the theme following it, the page's own dark background is beneath it, not GTK's", { timeout: scaled(180000) }, async () => {
  await withWindowManager(() =>
    withProgram("desktop-dark", async (program) => {
      // A first run: the theme is the settings' default, "System".
      assert.equal((await program.invoke("get_settings")).value.appearance.theme, "system");
      await program.completeOnboarding();
      await waitFor("the page in the dark theme", () => rootIsDark(program));
      const shown = await sidebarOnScreen(program, "the desktop's dark preference");
      assert.ok(isDark(shown.page), `the page's background: ${shown.page}`);
      assert.ok(near(shown.beneath, shown.page), `beneath the page ${shown.beneath}, the page's background ${shown.page}`);
      assert.ok(isDark(shown.sidebar), `the sidebar: ${shown.sidebar}`);
      const restored = await shownAsMappedAgain(program, shown.main, shown.points);
      assert.ok(near(restored, shown.page), `the window mapped again ${restored}, the page's background ${shown.page}`);
    }, { env: { GTK_THEME: "Adwaita:dark", KOVANE_AUTOMATION_PAINT: "user" }, screenshots: false }),
  );
});
