import assert from "node:assert/strict";
import { test } from "node:test";

import { Program, scaled, waitFor, withProgram } from "../lib/program.mjs";

// The root element's marks that the stylesheet keys on.
function rootMarks(program) {
  return program.session.execute(`
    const root = document.documentElement;
    return { dark: root.classList.contains("dark"), scheme: root.style.colorScheme,
             reduceMotion: root.getAttribute("data-reduce-motion") };`);
}

// The stored choice the shell put on the root element before the page's code ran.
function launchMarks(program) {
  return program.session.execute("const { theme, motion } = document.documentElement.dataset; return { theme, motion };");
}

async function waitForMarks(program, what, expected) {
  let last;
  try {
    await waitFor(what, async () => {
      last = await rootMarks(program);
      return Object.entries(expected).every(([key, value]) => last[key] === value);
    });
  } catch (err) {
    err.message += `: the root element has ${JSON.stringify(last)}`;
    throw err;
  }
}

async function writeAppearance(program, appearance) {
  await program.updateSettings((current) => ({ ...current, appearance: { ...current.appearance, ...appearance } }));
}

// The test display has a light appearance and asks for no reduced motion, so "system" reads as
// light with full motion.
const cases = [
  {
    name: "system",
    appearance: { theme: "system", motion: "system" },
    marks: { dark: false, scheme: "light", reduceMotion: "false" },
  },
  {
    name: "dark, reduced",
    appearance: { theme: "dark", motion: "reduce" },
    marks: { dark: true, scheme: "dark", reduceMotion: "true" },
  },
  {
    name: "light, full",
    appearance: { theme: "light", motion: "full" },
    marks: { dark: false, scheme: "light", reduceMotion: "false" },
  },
];

test("the appearance settings mark the root element as they change and after a restart", { timeout: scaled(180000) }, async () => {
  await withProgram("appearance", async (program) => {
    for (const c of cases) {
      await writeAppearance(program, c.appearance);
      // The host announces the stored document; the page applies it without a reload.
      await waitForMarks(program, `the marks of "${c.name}"`, c.marks);
    }
    await writeAppearance(program, { theme: "dark", motion: "reduce" });
  });

  // The stored choice holds from the first paint of the next start: the shell puts it on the page
  // before the page's code runs, and the page applies it before its first render, whether or not
  // its settings have come by the time it has loaded.
  const program = await Program.start("appearance", { reuse: true });
  try {
    assert.deepEqual(await launchMarks(program), { theme: "dark", motion: "reduce" });
    assert.deepEqual(await rootMarks(program), { dark: true, scheme: "dark", reduceMotion: "true" });
  } finally {
    await program.stop();
  }
});
