// Undo history of an editor: finished changes, continuous changes previewed step by step and recorded
// once at their end, and at most 100 steps back.

export interface History<T> {
  past: T[];
  present: T;
  future: T[];
  pending: T | null;
}

export type HistoryAction<T> =
  | { type: "reset"; value: T }
  | { type: "preview"; value: T }
  | { type: "commit" }
  | { type: "apply"; value: T }
  // A finished change worked out on the present value when it lands, for answers that arrive after
  // the user may have changed more (a suggestion, a transcription, a chosen file).
  | { type: "change"; change: (present: T) => T }
  | { type: "undo" }
  | { type: "redo" };

export const historyLimit = 100;

const same = (a: unknown, b: unknown) => JSON.stringify(a) === JSON.stringify(b);
const pushed = <T>(past: T[], value: T) => [...past, value].slice(-historyLimit);

export function initialHistory<T>(value: T): History<T> {
  return { past: [], present: value, future: [], pending: null };
}

export function historyReducer<T>(state: History<T>, action: HistoryAction<T>): History<T> {
  switch (action.type) {
    case "reset":
      return initialHistory(action.value);
    case "preview":
      return { ...state, pending: state.pending ?? state.present, present: action.value };
    case "commit":
      if (state.pending === null) return state;
      if (same(state.pending, state.present)) return { ...state, pending: null };
      return { past: pushed(state.past, state.pending), present: state.present, future: [], pending: null };
    case "change":
      return historyReducer(state, { type: "apply", value: action.change(state.present) });
    case "apply": {
      const base = state.pending ?? state.present;
      if (same(base, action.value)) return { ...state, present: action.value, pending: null };
      return { past: pushed(state.past, base), present: action.value, future: [], pending: null };
    }
    case "undo": {
      if (state.pending !== null || state.past.length === 0) return state;
      return {
        past: state.past.slice(0, -1),
        present: state.past[state.past.length - 1]!,
        future: [state.present, ...state.future],
        pending: null,
      };
    }
    case "redo": {
      if (state.pending !== null || state.future.length === 0) return state;
      return {
        past: pushed(state.past, state.present),
        present: state.future[0]!,
        future: state.future.slice(1),
        pending: null,
      };
    }
  }
}

export const canUndo = <T>(state: History<T>) => state.past.length > 0 && state.pending === null;
export const canRedo = <T>(state: History<T>) => state.future.length > 0 && state.pending === null;
