// What the X server shows of the program's window, read back as a user sees it, and a window
// manager for the cases that need one.

import { execFile, spawn } from "node:child_process";
import { promisify } from "node:util";

import { waitFor } from "./program.mjs";

const run = promisify(execFile);

// Each case file has an X server of its own; this one gets a window manager (Debian's openbox)
// while `body` runs.
export async function withWindowManager(body) {
  const manager = spawn("openbox", ["--sm-disable"], { stdio: "ignore" });
  try {
    await waitFor("the window manager", async () => /_NET_SUPPORTING_WM_CHECK\(WINDOW\)/.test((await run("xprop", ["-root"])).stdout));
    return await body();
  } finally {
    manager.kill("SIGKILL");
  }
}

// Three spots of the main window, in the X window's coordinates: the empty strip at the sidebar's
// top and the empty end of its navigation, where only the sidebar paints, and the empty left of the
// header, on the content's opaque background. With the computed colours of the sidebar and of the
// content's background, and the main window.
export async function sidebarSpots(program) {
  const page = await waitFor("the sidebar", async () => {
    const found = await program.session.execute(`
      const aside = document.querySelector('aside[aria-label="Sidebar"]');
      if (!aside) return { why: "no sidebar on " + location.hash };
      const at = (element, down) => {
        const r = element.getBoundingClientRect();
        return { x: Math.round(r.left + r.width / 2), y: Math.round(r.top + r.height * down) };
      };
      const strip = aside.firstElementChild;
      const nav = aside.querySelector("nav");
      const header = document.querySelector("header");
      const spots = [strip, nav, header];
      const points = [at(strip, 0.5), at(nav, 0.95), { x: Math.round(header.getBoundingClientRect().left + 20), y: at(header, 0.5).y }];
      const hidden = points.map((p) => document.elementFromPoint(p.x, p.y)).find((e, i) => e !== spots[i]);
      if (hidden !== undefined) return { why: "a spot is covered by " + (hidden?.outerHTML ?? "nothing").slice(0, 100) };
      return {
        points,
        colour: getComputedStyle(aside).backgroundColor,
        content: getComputedStyle(header.closest(".content-bg")).backgroundColor,
        size: [innerWidth, innerHeight],
      };
    `);
    if (found.why) throw new Error(found.why);
    return found;
  });
  const main = await program.mainWindow();
  // The page lies in the middle of the X window, inside whatever frame GTK draws around it.
  const points = page.points.map(({ x, y }) => ({
    x: x + Math.round((main.width - page.size[0]) / 2),
    y: y + Math.round((main.height - page.size[1]) / 2),
  }));
  return { main, points, colour: page.colour, content: page.content };
}

// Waits for the window to show pixels at `points` that `wanted` takes; a time-out says what it showed.
export async function showing(program, id, points, what, wanted) {
  let last;
  try {
    return await waitFor(what, async () => {
      last = await program.pixels(id, points);
      return wanted(last) ? last : null;
    });
  } catch (err) {
    err.message += `: the window shows ${JSON.stringify(last)} at ${JSON.stringify(points)}`;
    throw err;
  }
}

// The page's CSS colour ("rgb(r, g, b)" or "rgba(r, g, b, a)") laid over an opaque [r, g, b].
export function blended(colour, background) {
  const [r, g, b, alpha = 1] = colour.match(/[\d.]+/g).map(Number);
  return [r, g, b].map((value, i) => value * alpha + background[i] * (1 - alpha));
}

// An opaque CSS colour as [r, g, b].
export const rgb = (colour) => blended(colour, [0, 0, 0]);

export const near = (pixel, expected, tolerance = 2) => pixel.every((value, i) => Math.abs(value - expected[i]) <= tolerance);

// The window's empty picture where the page paints nothing: the colour beneath the page, the same at
// every spot. Shown by hiding the page's content, so the picture read is one drawn after this call.
export async function beneathThePage(program, id, points, what) {
  await program.session.execute("document.getElementById('root').style.visibility = 'hidden'");
  try {
    const [background] = await showing(program, id, points, what, (now) => now.every((p) => p.join() === now[0].join()));
    return background;
  } finally {
    await program.session.execute("document.getElementById('root').style.visibility = ''");
  }
}
