import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

import { subscribeEvent } from "./events";
import { FakeBridge, installFakeBridge, settle } from "./fake_bridge";

describe("subscribeEvent", () => {
  let bridge: FakeBridge;
  beforeEach(() => {
    bridge = installFakeBridge();
  });
  afterEach(() => vi.restoreAllMocks());

  it("listens for any target and hands only the payload to the handler", async () => {
    const handler = vi.fn();
    subscribeEvent("recorder://state", handler);
    await settle();

    const [listen] = bridge.commandsSent("plugin:event|listen");
    expect(listen).toEqual({ event: "recorder://state", target: { kind: "Any" }, handler: expect.any(Number) });
    expect(bridge.callbacks.has(listen!.handler as number)).toBe(true);

    bridge.emit("recorder://state", { state: "idle" });
    bridge.emit("recorder://metrics", { fps: 30 });
    expect(handler.mock.calls).toEqual([[{ state: "idle" }]]);
  });

  it.each([
    { name: "after the subscription is confirmed", confirmFirst: true },
    { name: "before the subscription is confirmed", confirmFirst: false },
  ])("unsubscribing $name unlistens exactly once and stops delivery", async ({ confirmFirst }) => {
    bridge.holdListens = true;
    const handler = vi.fn();
    const unsubscribe = subscribeEvent("library://changed", handler);
    if (confirmFirst) {
      bridge.confirmListens();
      await settle();
    }
    unsubscribe();
    unsubscribe();
    if (!confirmFirst) {
      bridge.confirmListens();
      await settle();
    }
    await settle();

    expect(bridge.commandsSent("plugin:event|unlisten")).toEqual([{ event: "library://changed", eventId: expect.any(Number) }]);
    expect(bridge.listeners.size).toBe(0);
    bridge.emit("library://changed", { kind: "recordings" });
    expect(handler).not.toHaveBeenCalled();
  });

  it("drops a payload that was already under way when the caller unsubscribed", async () => {
    const handler = vi.fn();
    const unsubscribe = subscribeEvent("audio://level", handler);
    await settle();
    const [{ handler: callbackId }] = bridge.commandsSent("plugin:event|listen") as [{ handler: number }];
    const callback = bridge.callbacks.get(callbackId)!;

    unsubscribe();
    callback({ event: "audio://level", id: 1, payload: { level_db: -20 } });
    expect(handler).not.toHaveBeenCalled();
  });

  it("reports a refused subscription on the console and leaves a harmless unsubscribe", async () => {
    const errors = vi.spyOn(console, "error").mockImplementation(() => undefined);
    bridge.answers.set("plugin:event|listen", () => {
      throw "Command plugin:event|listen not allowed by ACL";
    });
    const unsubscribe = subscribeEvent("app://navigate", vi.fn());
    await settle();

    expect(errors).toHaveBeenCalledWith("Failed to subscribe to app://navigate", expect.anything());
    expect(() => unsubscribe()).not.toThrow();
    expect(bridge.commandsSent("plugin:event|unlisten")).toEqual([]);
    expect(bridge.callbacks.size).toBe(0);
  });
});
