// A changed edit kept in the web view's local storage, so quitting with unsaved edits loses nothing:
// written on every change, offered when the same recording or clip opens again, dropped on discard.

const prefix = "kovane.editor.draft.";

export const draftKey = (recordingId: string, projectId?: string, clipId?: string) =>
  projectId && clipId ? `${prefix}${projectId}.${clipId}` : `${prefix}${recordingId}`;

export interface Draft {
  duration: number;
  edit: Record<string, unknown>;
}

export type DraftRead = { kind: "none" } | { kind: "draft"; draft: Draft } | { kind: "unreadable" };

export function readDraft(storage: Storage, key: string): DraftRead {
  const text = storage.getItem(key);
  if (text === null) return { kind: "none" };
  try {
    const value = JSON.parse(text) as unknown;
    if (typeof value === "object" && value !== null) {
      const { duration, edit } = value as Partial<Draft>;
      if (typeof duration === "number" && typeof edit === "object" && edit !== null && !Array.isArray(edit)) {
        return { kind: "draft", draft: { duration, edit } };
      }
    }
  } catch {
    // Falls through to unreadable.
  }
  return { kind: "unreadable" };
}

export function writeDraft(storage: Storage, key: string, draft: Draft | null): void {
  try {
    if (draft) storage.setItem(key, JSON.stringify(draft));
    else storage.removeItem(key);
  } catch {
    // A full or refused storage only loses the safety copy; the edit in memory is untouched.
  }
}
