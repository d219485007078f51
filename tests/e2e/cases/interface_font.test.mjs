import assert from "node:assert/strict";
import { copyFileSync, mkdirSync, mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { test } from "node:test";

import { scaled, withProgram } from "../lib/program.mjs";

// A font configuration of the case's own: DejaVu Sans alone, with `rules`.
function fontWorld(rules) {
  const root = mkdtempSync(join(tmpdir(), "kovane-e2e-fonts-"));
  mkdirSync(join(root, "fonts"));
  copyFileSync("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", join(root, "fonts", "DejaVuSans.ttf"));
  const file = join(root, "fonts.conf");
  writeFileSync(
    file,
    `<?xml version="1.0"?><!DOCTYPE fontconfig SYSTEM "fonts.dtd"><fontconfig><dir>${join(root, "fonts")}</dir>` +
      `<cachedir>${join(root, "cache")}</cachedir>${rules}</fontconfig>`,
  );
  return { file, remove: () => rmSync(root, { recursive: true, force: true }) };
}

const cases = [
  {
    name: "with the interface font installed",
    rules: "<alias><family>system-ui</family><prefer><family>DejaVu Sans</family></prefer></alias>",
    fonts: "system-ui, sans-serif",
  },
  {
    name: "without it",
    rules: "<alias><family>system-ui</family><prefer><family>Cantarell</family></prefer></alias>",
    fonts: "sans-serif",
  },
];

for (const c of cases) {
  test(`the page names the desktop's interface font only where it is installed: ${c.name}`, { timeout: scaled(120000) }, async () => {
    const world = fontWorld(c.rules);
    const before = process.env.FONTCONFIG_FILE;
    process.env.FONTCONFIG_FILE = world.file;
    try {
      await withProgram(`interface-font-${c.fonts.length}`, async (program) => {
        const fonts = await program.session.execute(`return getComputedStyle(document.body).getPropertyValue("--font-sans").trim()`);
        assert.equal(fonts.replace(/\s*,\s*/g, ", "), c.fonts);
      });
    } finally {
      if (before === undefined) delete process.env.FONTCONFIG_FILE;
      else process.env.FONTCONFIG_FILE = before;
      world.remove();
    }
  });
}
