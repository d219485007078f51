import { describe, expect, it } from "vitest";

import { releasingMediaRef } from "./media_release";

// A media element as far as its release goes: where it is, and what was asked of it.
function fakeMedia() {
  const asked: string[] = [];
  const element = {
    isConnected: true,
    pause: () => asked.push("pause"),
    removeAttribute: (name: string) => asked.push(`remove ${name}`),
    load: () => asked.push("load"),
  };
  return { element, asked, media: element as unknown as HTMLMediaElement };
}

const settled = () => new Promise<void>((resolve) => setTimeout(resolve, 0));

describe("a media element's ref", () => {
  it.each([
    { name: "an element that left the page is emptied", connected: false, withRef: true, asked: ["pause", "remove src", "load"] },
    { name: "one without a ref of its own too", connected: false, withRef: false, asked: ["pause", "remove src", "load"] },
    { name: "an element React keeps, its ref's callback changed, plays on", connected: true, withRef: true, asked: [] },
  ])("$name", async ({ connected, withRef, asked }) => {
    const { element, media, asked: seen } = fakeMedia();
    const ref = withRef ? { current: null as HTMLMediaElement | null } : undefined;
    const cleanup = releasingMediaRef(ref)(media);
    expect(ref?.current ?? media).toBe(media);
    if (typeof cleanup !== "function") throw new Error("the ref gives no cleanup");
    cleanup();
    element.isConnected = connected;
    // Nothing is asked before React's commit has ended.
    expect(seen).toEqual([]);
    await settled();
    expect(seen).toEqual(asked);
    if (ref) expect(ref.current).toBeNull();
  });

  it("leaves the ref to the element that took its place", async () => {
    const ref = { current: null as HTMLMediaElement | null };
    const first = fakeMedia();
    const second = fakeMedia();
    const attach = releasingMediaRef(ref);
    const cleanup = attach(first.media);
    attach(second.media);
    if (typeof cleanup === "function") cleanup();
    first.element.isConnected = false;
    await settled();
    expect(ref.current).toBe(second.media);
    expect(first.asked).toEqual(["pause", "remove src", "load"]);
    expect(second.asked).toEqual([]);
  });
});
