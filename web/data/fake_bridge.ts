// A stand-in for the shell's bridge in tests: records invocations, answers from per-command
// handlers and delivers events to the callbacks that listen, as the shell does.

import type { EventMessage, KovaneBridge } from "./bridge";

type Answer = (args: Record<string, unknown>) => unknown;

export class FakeBridge implements KovaneBridge {
  calls: { cmd: string; args: Record<string, unknown> }[] = [];
  answers = new Map<string, Answer>();
  callbacks = new Map<number, (message: EventMessage) => void>();
  listeners = new Map<number, { event: string; callback: number }>();
  // When set, "plugin:event|listen" waits until confirmListens() is called.
  holdListens = false;
  private held: (() => void)[] = [];
  private nextId = 1;

  constructor() {
    this.answers.set("plugin:event|listen", (args) => {
      const eventId = this.nextId++;
      this.listeners.set(eventId, { event: String(args.event), callback: Number(args.handler) });
      return eventId;
    });
    this.answers.set("plugin:event|unlisten", (args) => {
      this.listeners.delete(Number(args.eventId));
      return null;
    });
  }

  invoke(cmd: string, args: Record<string, unknown> = {}): Promise<unknown> {
    this.calls.push({ cmd, args });
    const answer = this.answers.get(cmd);
    if (!answer) return Promise.reject(`Command ${cmd} not found`);
    const run = () => {
      try {
        return Promise.resolve(answer(args));
      } catch (error) {
        return Promise.reject(error);
      }
    };
    if (cmd === "plugin:event|listen" && this.holdListens) {
      return new Promise((resolve, reject) => this.held.push(() => run().then(resolve, reject)));
    }
    return run();
  }

  confirmListens(): void {
    const held = this.held;
    this.held = [];
    for (const confirm of held) confirm();
  }

  transformCallback(fn: (message: EventMessage) => void): number {
    const id = this.nextId++;
    this.callbacks.set(id, fn);
    return id;
  }

  unregisterCallback(id: number): void {
    this.callbacks.delete(id);
  }

  convertFileSrc(path: string, protocol = "asset"): string {
    return `${protocol}://localhost/${encodeURIComponent(path)}`;
  }

  emit(event: string, payload: unknown): void {
    for (const [id, listener] of this.listeners) {
      if (listener.event === event) this.callbacks.get(listener.callback)?.({ event, id, payload });
    }
  }

  commandsSent(name: string): Record<string, unknown>[] {
    return this.calls.filter((call) => call.cmd === name).map((call) => call.args);
  }
}

export function installFakeBridge(): FakeBridge {
  const fake = new FakeBridge();
  (globalThis as { __KOVANE_BRIDGE__?: KovaneBridge }).__KOVANE_BRIDGE__ = fake;
  return fake;
}

// Lets queued promise callbacks run.
export async function settle(): Promise<void> {
  for (let i = 0; i < 10; i += 1) await Promise.resolve();
  await new Promise((resolve) => setTimeout(resolve, 0));
}
