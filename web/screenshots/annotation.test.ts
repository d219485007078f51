import { describe, expect, it } from "vitest";

import {
  backdropLayout,
  clampRectToImage,
  exportedSize,
  exportSize,
  hitTestShapes,
  nextStepNumber,
  normaliseRect,
  parseAnnotationDocument,
  shapeBounds,
  translateShape,
  type AnnotationShape,
} from "./annotation_document";
import { annotationHistoryReducer, type AnnotationState } from "./annotation_history";
import { saveDelay } from "./in_place_save";
import { initialHistory } from "../editor/history";

const rect = (id: string, x = 0): AnnotationShape => ({ id, type: "rect", color: "#FF3B30", strokeWidth: 4, box: { x, y: 0, width: 10, height: 10 } });
const step = (id: string, value: number): AnnotationShape => ({ id, type: "number", color: "#FF3B30", strokeWidth: 4, at: { x: 0, y: 0 }, value, radius: 20 });

describe("reading a stored document", () => {
  it.each([
    { name: "nothing", text: null, shapes: 0, crop: null, backdrop: undefined },
    { name: "not JSON", text: "{", shapes: 0, crop: null, backdrop: undefined },
    { name: "version 2", text: '{"version":2,"shapes":[],"crop":null}', shapes: 0, crop: null, backdrop: undefined },
    { name: "shapes as an object", text: '{"version":1,"shapes":{},"crop":null}', shapes: 0, crop: null, backdrop: undefined },
    {
      name: "a named backdrop colour",
      text: JSON.stringify({ version: 1, shapes: [rect("a")], crop: { x: 1, y: 2, width: 3, height: 4 }, backdrop: { background: { kind: "solid", color: "red" } } }),
      shapes: 1,
      crop: { x: 1, y: 2, width: 3, height: 4 },
      backdrop: undefined,
    },
    {
      name: "a padding too wide and no shadow",
      text: JSON.stringify({ version: 1, shapes: [], crop: null, backdrop: { background: { kind: "gradient", from: "#000000", to: "#FFFFFF" }, padding: 0.4, radius: "x" } }),
      shapes: 0,
      crop: null,
      backdrop: { background: { kind: "gradient", from: "#000000", to: "#FFFFFF", angle: 160 }, padding: 0.25, radius: 0, shadow: 0 },
    },
  ])("$name", ({ text, shapes, crop, backdrop }) => {
    const document = parseAnnotationDocument(text);
    expect(document.shapes).toHaveLength(shapes);
    expect(document.crop).toEqual(crop);
    expect(document.backdrop).toEqual(backdrop);
  });

  it("drops each stored shape that does not hold what its type needs", () => {
    const stored = [
      rect("good"),
      { id: "no-box", type: "rect", color: "#FF3B30", strokeWidth: 4 },
      { id: "bad-colour", type: "pen", color: "red;background:url(x)", strokeWidth: 4, points: [{ x: 0, y: 0 }] },
      { id: "no-points", type: "pen", color: "#FF3B30", strokeWidth: 4, points: [] },
      { id: "blank", type: "text", color: "#FF3B30", strokeWidth: 4, at: { x: 0, y: 0 }, text: "  ", fontSize: 28 },
      { id: "zero", type: "number", color: "#FF3B30", strokeWidth: 4, at: { x: 0, y: 0 }, value: 0, radius: 20 },
      { id: "unknown", type: "star", color: "#FF3B30", strokeWidth: 4 },
      "text",
    ];
    const document = parseAnnotationDocument(JSON.stringify({ version: 1, shapes: stored, crop: null }));
    expect(document.shapes.map((shape) => shape.id)).toEqual(["good"]);
  });
});

describe("geometry", () => {
  it("keeps the right edge of a crop dragged past the left of the image", () => {
    expect(clampRectToImage(normaliseRect({ x: 50, y: 10 }, { x: -30, y: 40 }), 100, 100)).toEqual({ x: 0, y: 10, width: 50, height: 30 });
  });

  it("hits text over its estimated width, and the topmost shape first", () => {
    const text: AnnotationShape = { id: "t", type: "text", color: "#FF3B30", strokeWidth: 4, at: { x: 100, y: 100 }, text: "0123456789", fontSize: 28 };
    const bounds = shapeBounds(text);
    expect([bounds.x, bounds.x + bounds.width, bounds.y, bounds.y + bounds.height].map((v) => Math.round(v * 10) / 10)).toEqual([96, 266.4, 72, 109.8]);
    expect(hitTestShapes([rect("below"), rect("above")], { x: 5, y: 5 })?.id).toBe("above");
    expect(hitTestShapes([rect("a")], { x: 11, y: 5 })).toBeUndefined();
    expect(translateShape(rect("a"), 3, 4)).toMatchObject({ box: { x: 3, y: 4 } });
  });

  it.each([
    { steps: [], next: 1 },
    { steps: [1, 5], next: 6 },
    { steps: [1, 3], next: 4 },
  ])("after steps $steps comes $next", ({ steps, next }) => {
    expect(nextStepNumber(steps.map((value, index) => step(String(index), value)))).toBe(next);
  });
});

describe("sizes", () => {
  const image = { width: 1000, height: 500 };
  it.each([
    { crop: { x: 0, y: 0, width: 301, height: 201 }, scale: 0.5, size: { width: 151, height: 101 } },
    { crop: { x: 0, y: 0, width: 1, height: 1 }, scale: 1, size: { width: 1000, height: 500 } },
    { crop: null, scale: 0.25, size: { width: 250, height: 125 } },
  ])("crop $crop at $scale", ({ crop, scale, size }) => {
    expect(exportSize(image, { version: 1, shapes: [], crop }, scale)).toEqual(size);
  });

  it("pads a backdrop on every side", () => {
    const layout = backdropLayout(1000, 500, { padding: 0.08, radius: 0.02, shadow: 0.5 });
    expect([layout.outputWidth, layout.outputHeight, layout.imageX, layout.radius]).toEqual([1080, 580, 40, 10]);
    const backdrop = { background: { kind: "solid" as const, color: "#ffffff" }, padding: 0.08, radius: 0.02, shadow: 0.5 };
    expect(exportedSize(image, { version: 1, shapes: [], crop: null, backdrop }, 1)).toEqual({ width: 1080, height: 580 });
  });
});

describe("annotation history", () => {
  const start: AnnotationState = { history: initialHistory({ version: 1, shapes: [], crop: null }), dirty: false };
  const add = (shape: AnnotationShape) => ({ type: "commit" as const, update: (doc: typeof start.history.present) => ({ ...doc, shapes: [...doc.shapes, shape] }) });

  it("records a gesture once, and a click that moved nothing not at all", () => {
    let state = annotationHistoryReducer(start, { type: "preview", update: (doc) => doc });
    state = annotationHistoryReducer(state, { type: "endGesture" });
    expect([state.history.past.length, state.dirty]).toEqual([0, false]);
    state = annotationHistoryReducer(state, { type: "preview", update: (doc) => ({ ...doc, shapes: [rect("a")] }) });
    state = annotationHistoryReducer(state, { type: "preview", update: (doc) => ({ ...doc, shapes: [rect("a", 5)] }) });
    state = annotationHistoryReducer(state, { type: "endGesture" });
    expect([state.history.past.length, state.dirty]).toEqual([1, true]);
  });

  it("numbers a step again after its undo", () => {
    let state = start;
    for (let index = 0; index < 3; index += 1) state = annotationHistoryReducer(state, add(step(String(index), nextStepNumber(state.history.present.shapes))));
    state = annotationHistoryReducer(state, { type: "undo" });
    expect(nextStepNumber(state.history.present.shapes)).toBe(3);
  });

  it("a save clears the changed flag only when nothing changed while it ran", () => {
    let state = annotationHistoryReducer(start, add(rect("a")));
    const sent = state.history.present;
    state = annotationHistoryReducer(state, add(rect("b")));
    expect(annotationHistoryReducer(state, { type: "saved", document: sent }).dirty).toBe(true);
    expect(annotationHistoryReducer(state, { type: "saved", document: state.history.present }).dirty).toBe(false);
  });

  it("applies updates to the newest document even before a render", () => {
    let state = annotationHistoryReducer(start, add(rect("a")));
    state = annotationHistoryReducer(state, add(rect("b")));
    expect(state.history.present.shapes.map((shape) => shape.id)).toEqual(["a", "b"]);
  });
});

describe("saving in place", () => {
  it.each([
    [0, 800],
    [1, 1600],
    [3, 6400],
    [6, 30000],
    [40, 30000],
  ])("after %i failures waits %i ms", (failures, delay) => {
    expect(saveDelay(failures)).toBe(delay);
  });
});
