import assert from "node:assert/strict";
import { readdirSync } from "node:fs";
import { join } from "node:path";
import { test } from "node:test";

import { distDir, scaled, waitFor, withProgram } from "../lib/program.mjs";

// The program's own origin serves the embedded build: the page for every path it does not hold,
// and each file with the type of its extension.
test("the application origin serves the page, its fallback and typed assets", { timeout: scaled(120000) }, async () => {
  await withProgram("app-protocol", async (program) => {
    const origin = "kovane://localhost";
    const start = await program.session.currentUrl();
    assert.ok(start.startsWith(`${origin}/`), `the window opened ${start}`);

    const assets = readdirSync(join(distDir, "assets"));
    const stylesheet = assets.find((f) => f.endsWith(".css"));
    const script = assets.find((f) => f.endsWith(".js"));
    assert.ok(stylesheet && script, `built assets: ${assets.join(", ")}`);

    const page = { type: "text/html", title: "kovane capture" };
    const cases = [
      { name: "the root path", url: `${origin}/`, ...page },
      { name: "the bare origin", url: origin, ...page },
      { name: "the page by name", url: `${origin}/index.html`, ...page },
      { name: "a route-like unknown path", url: `${origin}/recordings`, ...page },
      { name: "an unknown asset", url: `${origin}/assets/missing-00000000.js`, ...page },
      { name: "the stylesheet", url: `${origin}/assets/${stylesheet}`, type: "text/css" },
      { name: "a script module", url: `${origin}/assets/${script}`, type: "text/javascript" },
    ];
    for (const c of cases) {
      // The navigation may return before the new document replaces the old one: mark the old
      // window so that its answers are never taken for the new document's.
      await program.session.execute("window.__kovaneStale = true");
      await program.session.navigate(c.url);
      const loaded = await waitFor(`${c.name} to load`, async () => {
        const state = await program.session.execute(
          "return !window.__kovaneStale && document.readyState === 'complete' && { type: document.contentType, title: document.title, root: !!document.getElementById('root') }",
        );
        return state || null;
      });
      assert.equal(loaded.type, c.type, `${c.name}: ${c.url}`);
      if (c.title) {
        assert.equal(loaded.title, c.title, `${c.name}: ${c.url}`);
        assert.equal(loaded.root, true, `${c.name}: ${c.url}`);
      }
    }
  });
});
