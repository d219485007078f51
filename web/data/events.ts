// Host events: one subscription per call, handing only the payload to the handler.

import { bridge } from "./bridge";

export type Unsubscribe = () => void;

export function subscribeEvent<T = unknown>(event: string, handler: (payload: T) => void): Unsubscribe {
  let active = true;
  let eventId: number | null = null;
  let callbackId: number | null = null;

  const unlisten = (id: number) => {
    bridge()
      .invoke("plugin:event|unlisten", { event, eventId: id })
      .catch(() => undefined);
  };
  const release = () => {
    if (callbackId === null) return;
    bridge().unregisterCallback(callbackId);
    callbackId = null;
  };

  try {
    callbackId = bridge().transformCallback((message) => {
      // A payload already under way when the caller unsubscribed must not reach it.
      if (active) handler(message.payload as T);
    });
    bridge()
      .invoke("plugin:event|listen", { event, target: { kind: "Any" }, handler: callbackId })
      .then((id) => {
        if (typeof id !== "number") return;
        if (active) {
          eventId = id;
        } else {
          unlisten(id);
        }
      })
      .catch((error: unknown) => {
        console.error(`Failed to subscribe to ${event}`, error);
        release();
      });
  } catch (error) {
    console.error(`Failed to subscribe to ${event}`, error);
  }

  return () => {
    if (!active) return;
    active = false;
    if (eventId !== null) unlisten(eventId);
    release();
  };
}
