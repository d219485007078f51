// The annotation editor's history: the shared undo history plus the changed flag that drives saving.
// Updates are worked out on the document the reducer holds, so pointer events that come faster than
// renders never act on an older document.

import { useMemo, useReducer } from "react";

import { canRedo, canUndo, historyReducer, initialHistory, type History } from "../editor/history";
import type { AnnotationDocument, AnnotationShape } from "./annotation_document";

export type DocumentUpdate = AnnotationDocument | ((current: AnnotationDocument) => AnnotationDocument);

export interface AnnotationState {
  history: History<AnnotationDocument>;
  dirty: boolean;
}

export type AnnotationAction =
  | { type: "commit"; update: DocumentUpdate }
  | { type: "preview"; update: DocumentUpdate }
  | { type: "endGesture" }
  | { type: "undo" }
  | { type: "redo" }
  | { type: "reset"; value: AnnotationDocument }
  | { type: "saved"; document: AnnotationDocument };

const resolve = (update: DocumentUpdate, current: AnnotationDocument) =>
  typeof update === "function" ? update(current) : update;

export function annotationHistoryReducer(state: AnnotationState, action: AnnotationAction): AnnotationState {
  // A save clears the flag only when what it wrote is still what is shown: a change made while it ran
  // stays to be saved next.
  if (action.type === "saved") return state.dirty && state.history.present === action.document ? { ...state, dirty: false } : state;
  if (action.type === "reset") return { history: initialHistory(action.value), dirty: false };
  const present = state.history.present;
  const history =
    action.type === "commit"
      ? historyReducer(state.history, { type: "apply", value: resolve(action.update, present) })
      : action.type === "preview"
        ? historyReducer(state.history, { type: "preview", value: resolve(action.update, present) })
        : action.type === "endGesture"
          ? historyReducer(state.history, { type: "commit" })
          : historyReducer(state.history, action);
  // A recorded step, an undo or a redo changes the lists; a preview or an unchanged commit does not.
  const stepped = history.past !== state.history.past || history.future !== state.history.future;
  return { history, dirty: state.dirty || stepped };
}

export function useAnnotationHistory(initial: AnnotationDocument) {
  const [state, dispatch] = useReducer(annotationHistoryReducer, { history: initialHistory(initial), dirty: false });
  return useMemo(
    () => ({
      doc: state.history.present,
      dirty: state.dirty,
      gestureRunning: state.history.pending !== null,
      canUndo: canUndo(state.history),
      canRedo: canRedo(state.history),
      commit: (update: DocumentUpdate) => dispatch({ type: "commit", update }),
      preview: (update: DocumentUpdate) => dispatch({ type: "preview", update }),
      endGesture: () => dispatch({ type: "endGesture" }),
      undo: () => dispatch({ type: "undo" }),
      redo: () => dispatch({ type: "redo" }),
      addShape: (shape: AnnotationShape) =>
        dispatch({ type: "commit", update: (doc) => ({ ...doc, shapes: [...doc.shapes, shape] }) }),
      removeShape: (id: string) =>
        dispatch({ type: "commit", update: (doc) => ({ ...doc, shapes: doc.shapes.filter((shape) => shape.id !== id) }) }),
      replaceShape: (shape: AnnotationShape, record = true) => {
        const update = (doc: AnnotationDocument) => ({
          ...doc,
          shapes: doc.shapes.map((entry) => (entry.id === shape.id ? shape : entry)),
        });
        dispatch(record ? { type: "commit", update } : { type: "preview", update });
      },
      reset: (document: AnnotationDocument) => dispatch({ type: "reset", value: document }),
      markSaved: (document: AnnotationDocument) => dispatch({ type: "saved", document }),
    }),
    [state],
  );
}

export type AnnotationHistory = ReturnType<typeof useAnnotationHistory>;
