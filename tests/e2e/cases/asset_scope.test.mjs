import assert from "node:assert/strict";
import { mkdirSync, symlinkSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { test } from "node:test";

import { scaled, withProgram } from "../lib/program.mjs";

const pixelPng = Buffer.from(
  "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8DwHwAFBQIAX8jx0gAAAABJRU5ErkJggg==",
  "base64",
);

test("asset URLs load only inside the library scope", { timeout: scaled(120000) }, async () => {
  await withProgram("asset-scope", async (program) => {
    const settings = await program.invoke("get_settings");
    assert.equal(settings.ok, true, JSON.stringify(settings.rejection));
    const library = settings.value.storage.recordings_dir;
    mkdirSync(library, { recursive: true });
    writeFileSync(join(library, "inside.png"), pixelPng);
    const outsideDir = join(program.dir, "outside");
    mkdirSync(outsideDir, { recursive: true });
    writeFileSync(join(outsideDir, "secret.png"), pixelPng);
    writeFileSync(join(library, "..", "beside.png"), pixelPng);
    symlinkSync(join(outsideDir, "secret.png"), join(library, "link-out.png"));
    symlinkSync(outsideDir, join(library, "folder-out"));

    const load = (url) =>
      program.session.executeAsync(
        `const [url, done] = arguments;
         const img = new Image();
         img.onload = () => done("loaded");
         img.onerror = () => done("refused");
         setTimeout(() => done("timeout"), ${scaled(10000)});
         img.src = url;`,
        url,
      );
    const viaBridge = (path) =>
      program.session.execute("return window.__KOVANE_BRIDGE__.convertFileSrc(arguments[0])", path);

    const cases = [
      { name: "a library file", url: await viaBridge(join(library, "inside.png")), result: "loaded" },
      { name: "a file outside every scope", url: await viaBridge(join(outsideDir, "secret.png")), result: "refused" },
      { name: "climbing out with ..", url: await viaBridge(`${library}/../beside.png`), result: "refused" },
      {
        name: "climbing out with an encoded ..",
        url: `asset://localhost/${encodeURIComponent(library)}%2F%2e%2e%2Fbeside.png`,
        result: "refused",
      },
      { name: "a path segment ..", url: `asset://localhost/${encodeURIComponent(library)}/../beside.png`, result: "refused" },
      {
        name: "climbing out with a twice-encoded ..",
        url: `asset://localhost/${encodeURIComponent(library)}%252F%252e%252e%252Fbeside.png`,
        result: "refused",
      },
      { name: "a link out of the library", url: await viaBridge(join(library, "link-out.png")), result: "refused" },
      {
        name: "a file below a linked folder",
        url: await viaBridge(join(library, "folder-out", "secret.png")),
        result: "refused",
      },
    ];
    for (const c of cases) assert.equal(await load(c.url), c.result, `${c.name}: ${c.url}`);
  });
});
