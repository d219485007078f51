// A changed edit kept by the host with its recording, so that quitting with unsaved edits loses nothing
// and the music or image it names stays in the media folder while it can still be restored: written a
// moment after each change, offered when the same recording or take opens again, and kept until the
// user restores or discards it.

import { api } from "../data/commands";
import { notice } from "../data/notices";
import type { DraftTarget, JsonObject } from "../data/types";
import { createSaveQueue, type SaveQueue } from "../projects/save_queue";
import { editsEqual, normaliseStoredEdit, type Edit } from "./edit";

export interface Draft {
  duration: number;
  edit: Record<string, unknown>;
  // These very edits went into an export that had not failed when they were kept.
  exported?: boolean;
}

export type DraftRead = { kind: "none" } | { kind: "draft"; draft: Draft } | { kind: "unreadable" };

export const draftKey = (target: DraftTarget) =>
  target.project_id && target.clip_id ? `${target.project_id}.${target.clip_id}` : target.recording_id;

// Where earlier versions kept drafts: the web view's own storage, which the host cannot see.
const legacyPrefix = "kovane.editor.draft.";

// Changes that come in a burst (a slider, typing) are kept once they pause.
export const draftDelayMs = 400;

export function readDraftValue(value: unknown): DraftRead {
  if (value === null || value === undefined) return { kind: "none" };
  if (typeof value === "object" && !Array.isArray(value)) {
    const { duration, edit, exported } = value as Partial<Draft>;
    if (typeof duration === "number" && typeof edit === "object" && edit !== null && !Array.isArray(edit)) {
      return { kind: "draft", draft: exported === true ? { duration, edit, exported } : { duration, edit } };
    }
  }
  return { kind: "unreadable" };
}

interface Slot {
  target: DraftTarget;
  // The newest draft of this page: ahead of the host's copy while a write is on its way.
  latest: Draft | null;
  timer: ReturnType<typeof setTimeout> | null;
  queue: SaveQueue<Draft | null>;
}

const slots = new Map<string, Slot>();
let warned = false;

function slotFor(target: DraftTarget): Slot {
  const key = draftKey(target);
  let slot = slots.get(key);
  if (!slot) {
    slot = {
      target,
      latest: null,
      timer: null,
      queue: createSaveQueue(
        (draft: Draft | null) => api.saveEditDraft(target, draft as JsonObject | null),
        () => undefined,
        (error) => {
          // Only the safety copy is lost; the edit on screen is untouched.
          console.warn("the unsaved edits could not be kept", error);
          if (warned) return;
          warned = true;
          notice.warning("Unsaved edits couldn't be kept", {
            description: "They stay on screen; export or save them before you close the editor.",
          });
        },
      ),
    };
    slots.set(key, slot);
  }
  return slot;
}

function send(slot: Slot) {
  if (slot.timer !== null) clearTimeout(slot.timer);
  slot.timer = null;
  slot.queue.save(slot.latest);
}

// Keeps (or, with null, drops) the draft a moment later, or at once.
export function keepDraft(target: DraftTarget, draft: Draft | null, { now = false } = {}): void {
  const slot = slotFor(target);
  slot.latest = draft;
  if (now || draft === null) {
    send(slot);
    return;
  }
  if (slot.timer !== null) clearTimeout(slot.timer);
  slot.timer = setTimeout(() => send(slot), draftDelayMs);
}

// A visit to Settings that means to come back, made while kept edits were still offered: the stored
// copy stays the offered one, so this visit's edits and the offer wait in the page for the return.
export interface HeldForReturn {
  draft: Draft;
  offer: Draft;
}
const held = new Map<string, HeldForReturn>();

export function holdForReturn(target: DraftTarget, waiting: HeldForReturn): void {
  held.set(draftKey(target), waiting);
}

export function takeHeld(target: DraftTarget): HeldForReturn | null {
  const key = draftKey(target);
  const waiting = held.get(key) ?? null;
  held.delete(key);
  return waiting;
}

// Sends a draft still waiting for its pause, as the editor closes.
export function flushDraft(target: DraftTarget): void {
  const slot = slots.get(draftKey(target));
  if (slot && slot.timer !== null) send(slot);
}

export async function loadDraft(target: DraftTarget, storage: Storage = localStorage): Promise<DraftRead> {
  const key = draftKey(target);
  const slot = slots.get(key);
  if (slot) return slot.latest ? { kind: "draft", draft: slot.latest } : { kind: "none" };
  const stored = readDraftValue(await api.getEditDraft(target));
  if (stored.kind !== "none") return stored;
  let legacy: DraftRead = { kind: "none" };
  try {
    const text = storage.getItem(legacyPrefix + key);
    if (text === null) return stored;
    try {
      legacy = readDraftValue(JSON.parse(text));
    } catch {
      legacy = { kind: "unreadable" };
    }
    storage.removeItem(legacyPrefix + key);
  } catch {
    // Storage the web view refuses holds nothing to move.
    return stored;
  }
  if (legacy.kind === "draft") keepDraft(target, legacy.draft, { now: true });
  return legacy;
}

// What the editor offers once its first edit stands: nothing, a note that the kept edits could not be
// read, or the edits themselves (unless they are what the editor opened with anyway).
export type DraftOffer = { kind: "none" } | { kind: "unreadable" } | { kind: "offer"; edit: Edit; exported: boolean };

export function draftOffer(read: DraftRead, first: Edit, duration: number): DraftOffer {
  if (read.kind !== "draft") return read;
  const edit = normaliseStoredEdit(read.draft.edit, duration);
  if (editsEqual(edit, first)) return { kind: "none" };
  return { kind: "offer", edit, exported: read.draft.exported === true };
}

// The words of an offer. Edits that went into an export are not "unsaved": the file has them, only
// this timeline does not.
export function offerText(exported: boolean, take: boolean): { title: string; description: string } {
  if (exported) {
    return {
      title: "Edits from your last export",
      description: `The timeline opened without the edits you exported from this ${take ? "take" : "recording"}. Restore them to keep working on them.`,
    };
  }
  return {
    title: "Unsaved edits found",
    description: take
      ? "This take was left with changes that weren't saved to the project."
      : "This recording was left with changes that weren't exported or saved.",
  };
}
