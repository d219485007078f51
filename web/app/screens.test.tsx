import { renderToString } from "react-dom/server";
import { describe, expect, it } from "vitest";

import { lazyScreen } from "./screens";

const screenModule = () => Promise.resolve({ default: () => <h1>Welcome</h1> });

describe("a screen that loads on first use", () => {
  it("keeps its place empty until its code is here", () => {
    const Screen = lazyScreen(screenModule);
    expect(renderToString(<Screen />)).not.toContain("Welcome");
  });

  it("is drawn at once, without suspending, once its code was loaded ahead", async () => {
    const Screen = lazyScreen(screenModule);
    await Screen.load();
    expect(renderToString(<Screen />)).toBe("<h1>Welcome</h1>");
  });

  it("passes on a failed load, so that the route shows its error", async () => {
    const Screen = lazyScreen(() => Promise.reject(new Error("gone")));
    await expect(Screen.load()).rejects.toThrow("gone");
    expect(renderToString(<Screen />)).not.toContain("Welcome");
  });
});
