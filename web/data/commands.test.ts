import { readFileSync } from "node:fs";
import { fileURLToPath } from "node:url";
import { beforeEach, describe, expect, it } from "vitest";

import { api } from "./commands";
import { FakeBridge, installFakeBridge } from "./fake_bridge";
import { fileUrl, shareAnchor } from "./file_url";

// The command names written out once for the tests; the host's registry and access list are
// compared with the same list.
const fixedNames = readFileSync(fileURLToPath(new URL("../../tests/host/lib/command_names.h", import.meta.url)), "utf8");
const hostCommands = [...fixedNames.matchAll(/"([a-z_]+)"/g)].map((match) => match[1]!);

const camel = (name: string) => name.replace(/_([a-z])/g, (_, letter: string) => letter.toUpperCase());

describe("api", () => {
  let bridge: FakeBridge;
  beforeEach(() => {
    bridge = installFakeBridge();
  });

  it("offers one operation per host command, named in camelCase", async () => {
    expect(hostCommands).toHaveLength(108);
    const operations = api as Record<string, (...args: unknown[]) => Promise<unknown>>;
    expect(Object.keys(operations).sort()).toEqual(hostCommands.map(camel).sort());
    for (const name of hostCommands) {
      await operations[camel(name)]!(...Array.from({ length: 4 }, () => "x")).catch(() => undefined);
      expect(bridge.calls.at(-1)?.cmd).toBe(name);
    }
  });

  const request = { project_id: "p" };
  it.each([
    { name: "thumbnail", run: () => api.getDisplayThumbnail(3, 480), sent: { display_id: 3, max_width: 480 } },
    {
      name: "microphone monitor with the default microphone",
      run: () => api.startMicrophoneMonitor(null, true),
      sent: { microphone_id: null, voice_processing: true },
    },
    { name: "area selection for a recording", run: () => api.selectArea("free"), sent: { aspect_ratio: "free", purpose: "record" } },
    {
      name: "area selection for a screenshot",
      run: () => api.selectArea("16:9", "screenshot"),
      sent: { aspect_ratio: "16:9", purpose: "screenshot" },
    },
    {
      name: "recordings query",
      run: () => api.listRecordings({ section: "week", search: null }),
      sent: { query: { section: "week", search: null } },
    },
    {
      name: "keystrokes",
      run: () => api.setKeystrokes("r1", false, [2]),
      sent: { id: "r1", shown: false, hidden: [2] },
    },
    {
      name: "annotated screenshot without a document",
      run: () => api.saveAnnotatedScreenshot("s1", "iVBO", "copy"),
      sent: { id: "s1", png_base64: "iVBO", mode: "copy" },
    },
    {
      name: "new project",
      run: () => api.saveProject(null, "Take", { version: 1 }),
      sent: { id: null, title: "Take", document: { version: 1 } },
    },
    { name: "share without an anchor", run: () => api.shareRecording("r1", null), sent: { id: "r1", anchor: null } },
    { name: "project frame", run: () => api.exportProjectFrame(request, 2.5), sent: { request, at_seconds: 2.5 } },
    {
      name: "camera blur preview",
      run: () => api.previewCameraBlur("r1", 1, { strength: 0.5, quality: "fast" }),
      sent: { recording_id: "r1", at_seconds: 1, blur: { strength: 0.5, quality: "fast" } },
    },
    { name: "no arguments", run: () => api.getAppStatus(), sent: {} },
  ])("sends the argument keys for $name", async ({ run, sent }) => {
    await run().catch(() => undefined);
    expect(bridge.calls.at(-1)?.args).toStrictEqual(sent);
  });

  it.each([
    { name: "a host error unchanged", rejection: { code: "NotFound", message: "Gone." }, expected: { code: "NotFound", message: "Gone." } },
    { name: "a shell refusal as Internal", rejection: "Command x not allowed by ACL", expected: { code: "Internal", message: "Command x not allowed by ACL" } },
  ])("rejects with $name", async ({ rejection, expected }) => {
    bridge.answers.set("get_recording", () => {
      throw rejection;
    });
    await expect(api.getRecording("r1")).rejects.toEqual(expected);
  });
});

describe("fileUrl", () => {
  beforeEach(() => {
    const bridge = installFakeBridge();
    bridge.convertFileSrc = (path) => (path.includes("query") ? `asset://localhost/q?x=1` : `asset://localhost/${encodeURIComponent(path)}`);
  });

  const plain = "asset://localhost/%2Fv%2Fa.mp4";
  it.each([
    { name: "no path", path: null, version: undefined, expected: null },
    { name: "an empty path", path: "", version: "x", expected: null },
    { name: "no version", path: "/v/a.mp4", version: undefined, expected: plain },
    { name: "a null version", path: "/v/a.mp4", version: null, expected: plain },
    { name: "an empty version", path: "/v/a.mp4", version: "", expected: plain },
    { name: "the number 0", path: "/v/a.mp4", version: 0, expected: `${plain}?v=0` },
    {
      name: "a timestamp",
      path: "/v/a.mp4",
      version: "2026-01-05T09:07:03.000Z",
      expected: `${plain}?v=2026-01-05T09%3A07%3A03.000Z`,
    },
    { name: "a URL that has a query", path: "/query", version: "7", expected: "asset://localhost/q?x=1&v=7" },
  ])("$name", ({ path, version, expected }) => {
    expect(fileUrl(path, version)).toBe(expected);
  });

  it("gives no share anchor without an element", () => {
    expect(shareAnchor(null)).toBeNull();
  });
});
