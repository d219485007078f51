import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

const host = vi.hoisted(() => ({ drafts: new Map<string, unknown>(), saves: [] as unknown[] }));
vi.mock("../data/commands", () => ({
  api: {
    getEditDraft: async (target: { recording_id: string }) => host.drafts.get(target.recording_id) ?? null,
    saveEditDraft: async (target: { recording_id: string }, draft: unknown) => {
      host.saves.push(draft);
      host.drafts.set(target.recording_id, draft);
    },
  },
}));
vi.mock("../data/notices", () => ({ notice: { warning: vi.fn() } }));

import { defaultEdit } from "./edit";
import { draftDelayMs, draftKey, draftOffer, flushDraft, keepDraft, loadDraft, offerText, readDraftValue } from "./draft";

class MemoryStorage {
  items = new Map<string, string>();
  getItem = (key: string) => this.items.get(key) ?? null;
  removeItem = (key: string) => void this.items.delete(key);
}

const target = (recording_id: string) => ({ recording_id, project_id: null, clip_id: null });
const draft = (start: number) => ({ duration: 60, edit: { start } });

beforeEach(() => {
  vi.useFakeTimers();
  host.drafts.clear();
  host.saves.length = 0;
});
afterEach(() => vi.useRealTimers());

describe("unsaved edits kept by the host", () => {
  it("names a take by its project and clip, a recording by itself", () => {
    expect(draftKey(target("r1"))).toBe("r1");
    expect(draftKey({ recording_id: "r1", project_id: "p", clip_id: "c" })).toBe("p.c");
  });

  it.each([
    { value: null, kind: "none" },
    { value: { duration: 3, edit: { start: 1 }, exported: true }, kind: "draft" },
    { value: { duration: 3, edit: { start: 1 } }, kind: "draft" },
    { value: { duration: "3", edit: {} }, kind: "unreadable" },
    { value: "", kind: "unreadable" },
    { value: { duration: 3, edit: [] }, kind: "unreadable" },
  ])("reads $value as $kind", ({ value, kind }) => {
    expect(readDraftValue(value).kind).toBe(kind);
  });

  it("sends a burst of changes once it pauses, the newest only, and at once when the editor closes", async () => {
    keepDraft(target("r1"), draft(1));
    keepDraft(target("r1"), draft(2));
    expect(host.saves).toEqual([]);
    await vi.advanceTimersByTimeAsync(draftDelayMs);
    expect(host.saves).toEqual([draft(2)]);
    keepDraft(target("r1"), draft(3));
    flushDraft(target("r1"));
    await vi.runAllTimersAsync();
    expect(host.saves).toEqual([draft(2), draft(3)]);
    // While a write is on its way, this page's newest copy is what it reads back.
    keepDraft(target("r1"), draft(4));
    expect(await loadDraft(target("r1"), new MemoryStorage() as unknown as Storage)).toEqual({ kind: "draft", draft: draft(4) });
  });

  it("moves a draft an earlier version left in the web view's storage to the host", async () => {
    const storage = new MemoryStorage();
    storage.items.set("kovane.editor.draft.r2", JSON.stringify(draft(7)));
    expect(await loadDraft(target("r2"), storage as unknown as Storage)).toEqual({ kind: "draft", draft: draft(7) });
    expect(storage.items.size).toBe(0);
    await vi.runAllTimersAsync();
    expect(host.drafts.get("r2")).toEqual(draft(7));
  });
});

describe("the offer of kept edits", () => {
  const first = defaultEdit(10);
  const trimmed = { ...first, start: 2 };

  it.each([
    { name: "nothing kept", read: { kind: "none" } as const, offer: { kind: "none" } },
    { name: "a copy that no longer reads", read: { kind: "unreadable" } as const, offer: { kind: "unreadable" } },
    { name: "edits equal to what opened", read: { kind: "draft", draft: { duration: 10, edit: { ...first } } } as const, offer: { kind: "none" } },
    {
      name: "edits not exported",
      read: { kind: "draft", draft: { duration: 10, edit: { ...trimmed } } } as const,
      offer: { kind: "offer", edit: trimmed, exported: false },
    },
    {
      name: "edits an export took",
      read: { kind: "draft", draft: { duration: 10, edit: { ...trimmed }, exported: true } } as const,
      offer: { kind: "offer", edit: trimmed, exported: true },
    },
  ])("$name", ({ read, offer }) => {
    expect(draftOffer(read, first, 10)).toEqual(offer);
  });

  it("never calls exported edits unexported", () => {
    expect(offerText(true, false).description).not.toMatch(/weren't exported/);
    expect(offerText(false, false).description).toBe("This recording was left with changes that weren't exported or saved.");
    expect(offerText(false, true).description).toMatch(/take/);
  });

  it("keeps the exported mark when the copy is read back", () => {
    expect(readDraftValue({ duration: 3, edit: {}, exported: true })).toEqual({ kind: "draft", draft: { duration: 3, edit: {}, exported: true } });
    expect(readDraftValue({ duration: 3, edit: {}, exported: "yes" })).toEqual({ kind: "draft", draft: { duration: 3, edit: {} } });
  });
});
