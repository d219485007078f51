import assert from "node:assert/strict";
import { createHash, generateKeyPairSync, randomBytes, sign } from "node:crypto";
import { copyFileSync, existsSync, mkdirSync, mkdtempSync, readdirSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { createServer } from "node:http";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { test } from "node:test";
import { gzipSync } from "node:zlib";

import { programPath, scaled, waitFor, withProgram } from "../lib/program.mjs";

// What a maker publishes: an Ed25519 key in minisign's formats, a prehashed minisign signature and
// a .tar.gz holding the one program.
function makerKey() {
  const { privateKey, publicKey } = generateKeyPairSync("ed25519");
  const raw = Buffer.from(publicKey.export({ format: "jwk" }).x, "base64url");
  const id = randomBytes(8);
  const idText = Buffer.from(id).reverse().toString("hex").toUpperCase();
  const keyLine = Buffer.concat([Buffer.from("Ed"), id, raw]).toString("base64");
  const file = `untrusted comment: minisign public key ${idText}\n${keyLine}\n`;
  return {
    setting: Buffer.from(file).toString("base64"),
    sign(data) {
      const hash = createHash("blake2b512").update(data).digest();
      const signature = sign(null, hash, privateKey);
      const comment = "timestamp:1700000000\tfile:kovane-capture.tar.gz";
      const global = sign(null, Buffer.concat([signature, Buffer.from(comment)]), privateKey);
      const text =
        "untrusted comment: signature from minisign secret key\n" +
        `${Buffer.concat([Buffer.from("ED"), id, signature]).toString("base64")}\n` +
        `trusted comment: ${comment}\n${global.toString("base64")}\n`;
      return Buffer.from(text).toString("base64");
    },
  };
}

// A ustar archive of one executable file, gzipped.
function package1(name, contents) {
  const header = Buffer.alloc(512);
  const field = (offset, length, text) => header.write(text, offset, length, "ascii");
  const octal = (value, length) => value.toString(8).padStart(length - 1, "0") + "\0";
  field(0, 100, name);
  field(100, 8, octal(0o755, 8));
  field(108, 8, octal(0, 8));
  field(116, 8, octal(0, 8));
  field(124, 12, octal(contents.length, 12));
  field(136, 12, octal(1700000000, 12));
  field(148, 8, "        ");
  field(156, 1, "0");
  field(257, 8, "ustar\u000000");
  let sum = 0;
  for (const byte of header) sum += byte;
  field(148, 8, octal(sum, 7) + " ");
  const padding = Buffer.alloc((512 - (contents.length % 512)) % 512);
  return gzipSync(Buffer.concat([header, contents, padding, Buffer.alloc(1024)]));
}

// A copy of the program installed in a folder of the user's own installs the signed package from a
// server on this computer, then restarts: the package's program, a script that answers "--version"
// and writes down its arguments, is what runs next, with the arguments the program had.
test("install_update swaps a copy of the program for the signed package and restarts into it", { timeout: scaled(120000) }, async () => {
  const home = mkdtempSync(join(tmpdir(), "kovane-update-"));
  const copy = join(home, "bin", "kovane-capture");
  const record = join(home, "restarted-with");
  mkdirSync(join(home, "bin"));
  copyFileSync(programPath, copy);

  const key = makerKey();
  const script = Buffer.from(
    `#!/bin/sh\nif [ "$1" = --version ]; then echo "kovane capture 0.8.0"; exit 0; fi\nprintf '%s\\n' "$@" > '${record}'\n`,
  );
  const archive = package1("kovane-capture", script);
  let feed = "";
  const server = createServer((request, response) => {
    if (request.url === "/updates/latest.json") return response.end(feed);
    if (request.url === "/p.tar.gz") return response.end(archive);
    response.writeHead(404).end();
  });
  await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
  const base = `http://127.0.0.1:${server.address().port}`;
  feed = JSON.stringify({
    version: "0.8.0",
    notes: "Faster exports.",
    platforms: { "linux-x86_64": { url: `${base}/p.tar.gz`, signature: key.sign(archive) } },
  });

  try {
    await withProgram(
      "updates",
      async (program) => {
        const config = join(program.env.XDG_CONFIG_HOME, "com.kovane.capture");
        mkdirSync(config, { recursive: true });
        writeFileSync(join(config, "updater.json"), JSON.stringify({ endpoints: [`${base}/updates/latest.json`], pubkey: key.setting }));

        const check = await program.invoke("check_for_update");
        assert.deepEqual(check, {
          ok: true,
          value: { available: true, version: "0.8.0", notes: "Faster exports.", current_version: "0.7.0" },
        });
        // The answer never comes: the process is replaced under the call, which on a busy machine can
        // happen before the script's own answer reaches the driver.
        await program.session
          .execute("window.__KOVANE_BRIDGE__.invoke('install_update', {}); return true")
          .catch(() => true);
        await waitFor("the restarted program", () => existsSync(record), { timeoutMs: 60000 });
        assert.equal(readFileSync(record, "utf8"), "--automation\n");
        assert.deepEqual(readFileSync(copy), script);
        assert.deepEqual(readdirSync(join(home, "bin")), ["kovane-capture"]);
        assert.deepEqual(readdirSync(join(program.env.XDG_CACHE_HOME, "com.kovane.capture", "updates")), []);
      },
      { binary: copy },
    );
  } finally {
    server.close();
    rmSync(home, { recursive: true, force: true });
  }
});
