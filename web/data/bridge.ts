// The object the desktop shell injects into the page. Only the command client and the event
// subscription touch it; screens go through `api` and `subscribeEvent`.

export interface EventMessage {
  event: string;
  id: number;
  payload: unknown;
}

export interface KovaneBridge {
  invoke(cmd: string, args?: Record<string, unknown>, options?: unknown): Promise<unknown>;
  transformCallback(fn: (message: EventMessage) => void, once?: boolean): number;
  unregisterCallback(id: number): void;
  convertFileSrc(path: string, protocol?: string): string;
}

declare global {
  interface Window {
    __KOVANE_BRIDGE__?: KovaneBridge;
  }
}

export function findBridge(): KovaneBridge | undefined {
  return (globalThis as { __KOVANE_BRIDGE__?: KovaneBridge }).__KOVANE_BRIDGE__ ?? undefined;
}

export function bridge(): KovaneBridge {
  const found = findBridge();
  if (!found) throw new Error("The kovane capture desktop bridge is not available.");
  return found;
}
