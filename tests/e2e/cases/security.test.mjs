import assert from "node:assert/strict";
import { createHash } from "node:crypto";
import { readdirSync, readFileSync } from "node:fs";
import { join } from "node:path";
import { test } from "node:test";

import { distDir, scaled, withProgram } from "../lib/program.mjs";

test("commands outside the main window's capability are refused before the host", { timeout: scaled(120000) }, async () => {
  await withProgram("acl", async (program) => {
    const cases = [
      { command: "get_settings", ok: true },
      { command: "plugin:event|emit", ok: false },
      { command: "plugin:event|emit_to", ok: false },
      { command: "plugin:window|internal_toggle_maximize", ok: false },
      { command: "plugin:dialog|open", ok: false },
      // The access check comes first, so an unknown name is refused by it too.
      { command: "no_such_command", ok: false },
      { command: "Get_settings", ok: false },
    ];
    for (const c of cases) {
      const answer = await program.invoke(c.command, {});
      assert.equal(answer.ok, c.ok, `${c.command}: ${JSON.stringify(answer)}`);
      if (!c.ok) assert.equal(answer.rejection, `Command ${c.command} not allowed by ACL`);
    }
    const listen = await program.invoke("plugin:event|listen", {
      event: "recorder://state",
      target: { kind: "Any" },
      handler: await program.session.execute("return window.__KOVANE_BRIDGE__.transformCallback(() => {})"),
    });
    assert.equal(listen.ok, true, JSON.stringify(listen));
    assert.equal(typeof listen.value, "number");
  });
});

// The served policy: the production directives, with every script module's hash after 'self'.
function expectedPolicy() {
  const assets = join(distDir, "assets");
  const hashes = readdirSync(assets)
    .filter((f) => f.endsWith(".js"))
    .map((f) => `'sha256-${createHash("sha256").update(readFileSync(join(assets, f))).digest("base64")}'`)
    .sort();
  return [
    ["default-src", "'self'"],
    ["script-src", "'self'", ...hashes],
    ["style-src", "'self'", "'unsafe-inline'"],
    ["img-src", "'self'", "asset:", "asset://localhost", "data:", "blob:"],
    ["media-src", "'self'", "asset:", "asset://localhost", "blob:"],
    ["font-src", "'self'", "data:"],
    ["connect-src", "'none'"],
    ["object-src", "'none'"],
    ["base-uri", "'none'"],
    ["frame-ancestors", "'none'"],
  ];
}

const directives = (policy) =>
  policy
    .split(";")
    .map((d) => d.trim().split(/\s+/))
    .filter((d) => d[0]);

test("an inline script is blocked by the served policy", { timeout: scaled(120000) }, async () => {
  await withProgram("csp", async (program) => {
    const outcome = await program.session.executeAsync(`
      const done = arguments[arguments.length - 1];
      window.__inlineRan = false;
      document.addEventListener("securitypolicyviolation", (e) => done({
        ran: window.__inlineRan, directive: e.violatedDirective, policy: e.originalPolicy }), { once: true });
      const script = document.createElement("script");
      script.textContent = "window.__inlineRan = true";
      document.head.appendChild(script);
      setTimeout(() => done({ ran: window.__inlineRan, directive: null, policy: null }), ${scaled(5000)});`);
    assert.equal(outcome.ran, false, "the inline script ran");
    assert.ok(outcome.directive?.startsWith("script-src"), `violated: ${outcome.directive}`);
    assert.deepEqual(directives(outcome.policy), expectedPolicy());

    const blockedFetch = await program.session.executeAsync(`
      const done = arguments[arguments.length - 1];
      fetch("kovane://localhost/index.html").then(() => done("loaded"), () => done("refused"));`);
    assert.equal(blockedFetch, "refused");
  });
});

// Arguments nested far past what any reader takes are refused with an answer, and the program goes
// on: such a request once overflowed the stack of a reader and ended a running recording with it.
// 20,000 levels is as deep as the page's own message serialiser goes in a few seconds; deeper texts
// are the readers' own tests.
test("arguments nested far too deep are answered with a refusal and the program goes on", { timeout: scaled(180000) }, async () => {
  await withProgram("deep-arguments", async (program) => {
    const cases = ["start_recording", "estimate_storage", "take_screenshot", "save_transcript", "save_project"]
      .map((command) => [command, 200])
      .concat([["update_settings", 200], ["update_settings", 20000], ["save_style_preset", 200], ["save_style_preset", 20000]]);
    for (const [command, levels] of cases) {
      const answer = await program.session.executeAsync(
        `const [command, levels, done] = arguments;
         let value = 0;
         for (let i = 0; i < levels; i++) value = i % 2 ? { a: value } : [value];
         window.__KOVANE_BRIDGE__.invoke(command, { value }).then(
           (value) => done({ ok: true, value }),
           (rejection) => done({ ok: false, rejection: typeof rejection === "string" ? rejection : JSON.stringify(rejection) }));`,
        command,
        levels,
      );
      assert.equal(answer.ok, false, `${command} at ${levels} levels: ${JSON.stringify(answer)}`);
      assert.equal(answer.rejection, `invalid args \`args\` for command \`${command}\`: recursion limit exceeded`);
    }
    const settings = await program.invoke("get_settings");
    assert.equal(settings.ok, true, JSON.stringify(settings));
  });
});
