// The program embeds only what the entry module reaches. Test doubles (the bridge stand-in, test
// helpers) must never be among those modules, or a build could answer commands without the host.

import { existsSync, readFileSync } from "node:fs";
import { dirname, join, relative, resolve } from "node:path";
import { fileURLToPath } from "node:url";

import { describe, expect, it } from "vitest";

const webRoot = resolve(dirname(fileURLToPath(import.meta.url)), "..");
const entry = join(webRoot, "app", "main.tsx");

// Static imports, re-exports and dynamic imports of relative modules.
const importPattern = /(?:\bfrom\s*|\bimport\s*\(\s*|\bimport\s+)["'](\.{1,2}\/[^"']+)["']/g;

function resolveModule(from: string, specifier: string): string | null {
  const base = resolve(dirname(from), specifier);
  for (const candidate of [base, `${base}.ts`, `${base}.tsx`, join(base, "index.ts"), join(base, "index.tsx")]) {
    if (/\.(ts|tsx)$/.test(candidate) && existsSync(candidate)) return candidate;
  }
  return null;
}

function reachableModules(start: string): Set<string> {
  const seen = new Set<string>();
  const queue = [start];
  while (queue.length > 0) {
    const file = queue.pop()!;
    if (seen.has(file)) continue;
    seen.add(file);
    for (const match of readFileSync(file, "utf8").matchAll(importPattern)) {
      const target = resolveModule(file, match[1]!);
      if (target) queue.push(target);
    }
  }
  return seen;
}

describe("the production module graph", () => {
  const modules = [...reachableModules(entry)].map((file) => relative(webRoot, file));

  it("reaches the screens through the route table", () => {
    for (const screen of ["app/routes.tsx", "app/home/home_screen.tsx", "app/not_found.tsx", "data/palette.tsx"]) {
      expect(modules).toContain(screen);
    }
  });

  it.each([
    ["bridge stand-in", (file: string) => file === "data/fake_bridge.ts"],
    ["test files", (file: string) => /\.test\.tsx?$/.test(file)],
  ])("holds no %s", (_name, isTestOnly) => {
    expect(modules.filter(isTestOnly)).toEqual([]);
  });
});
