/// <reference types="vitest/config" />
import tailwindcss from "@tailwindcss/vite";
import react from "@vitejs/plugin-react";
import { type Plugin, defineConfig } from "vite";

// The first screen's questions go out from a module of their own, loaded beside the main one: the
// main module is large, and none of its code runs until all of it has been read.
function firstRequestsEarly(): Plugin {
  return {
    name: "first-requests-early",
    apply: "build",
    transformIndexHtml: {
      order: "post",
      handler(_html, context) {
        const chunk = Object.values(context.bundle ?? {}).find(
          (output) => output.type === "chunk" && output.isEntry && output.name === "first_requests",
        );
        if (!chunk) throw new Error("the first requests' module is missing from the build");
        return [
          {
            tag: "script",
            attrs: { type: "module", async: true, crossorigin: true, src: `/${chunk.fileName}` },
            injectTo: "head-prepend",
          },
        ];
      },
    },
  };
}

export default defineConfig({
  plugins: [react(), tailwindcss(), firstRequestsEarly()],
  base: "/",
  build: {
    outDir: "dist",
    emptyOutDir: true,
    target: "es2022",
    sourcemap: false,
    // The web view supports module preloads natively; the polyfill would fetch, which the policy refuses.
    modulePreload: { polyfill: false },
    // The main module carries start-up, router, shared components, cache and home by design.
    chunkSizeWarningLimit: 800,
    rollupOptions: {
      input: { index: "index.html", first_requests: "app/first_requests.ts" },
    },
  },
  test: {
    environment: "node",
    include: ["**/*.test.ts", "**/*.test.tsx"],
    exclude: ["node_modules/**", "dist/**"],
  },
});
