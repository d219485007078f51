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
      await waitFor(`the marks of "${c.name}"`, async () => {
        const marks = await rootMarks(program);
        return Object.entries(c.marks).every(([key, value]) => marks[key] === value);
      });
    }
    await writeAppearance(program, { theme: "dark", motion: "reduce" });
  });

  // The stored choice holds from the first paint of the next start.
  const program = await Program.start("appearance", { reuse: true });
  try {
    await waitFor("the stored dark theme", async () => (await rootMarks(program)).dark);
    assert.deepEqual(await rootMarks(program), { dark: true, scheme: "dark", reduceMotion: "true" });
  } finally {
    await program.stop();
  }
});
