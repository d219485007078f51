// The picture being annotated: drawn at full size and scaled to fit, with the backdrop around it in
// styles, and the pointer gestures that make, move and crop shapes.

import { useEffect, useLayoutEffect, useRef, useState, type PointerEvent } from "react";

import { backgroundCss } from "../editor/stage";
import {
  backdropLayout,
  clampRectToImage,
  hitTestShapes,
  newShapeId,
  nextStepNumber,
  normaliseRect,
  shapeBounds,
  translateShape,
  type AnnotationDocument,
  type AnnotationShape,
  type Point,
  type ScreenshotBackdrop,
} from "./annotation_document";
import { drawShape, makeCanvas, renderAnnotations, renderOverlays } from "./annotation_draw";
import type { AnnotationHistory } from "./annotation_history";
import { Input } from "../ui/input";
import { capturePointer } from "../ui/pointer_capture";

export type AnnotationTool =
  | "select"
  | "pen"
  | "highlight"
  | "arrow"
  | "line"
  | "rect"
  | "ellipse"
  | "text"
  | "number"
  | "blur"
  | "pixelate"
  | "crop";

type Gesture =
  | { kind: "move"; shape: AnnotationShape; origin: Point }
  | { kind: "create"; shape: AnnotationShape; origin: Point }
  | { kind: "crop"; origin: Point; moved: boolean };

export interface TextEntry {
  point: Point;
  left: number;
  top: number;
  text: string;
}

const boxTypes = new Set(["rect", "ellipse", "blur", "pixelate"]);

type Size = { width: number; height: number };

function pictureLayout(image: HTMLImageElement, backdrop: ScreenshotBackdrop | null) {
  return backdropLayout(image.naturalWidth, image.naturalHeight, backdrop ?? { padding: 0, radius: 0, shadow: 0 });
}

// How much the picture is shrunk to fit the area (16 px padding each side); never enlarged.
function fitFactor(layout: { outputWidth: number; outputHeight: number }, area: Size): number {
  const fit = Math.min((area.width - 32) / layout.outputWidth, (area.height - 32) / layout.outputHeight, 1);
  return fit > 0 ? fit : 0;
}

// Canvas pixels per picture pixel: the shown size in device pixels, at most the picture's own.
function displayScale(image: HTMLImageElement, backdrop: ScreenshotBackdrop | null, area: Size): number {
  return Math.min(1, fitFactor(pictureLayout(image, backdrop), area) * (window.devicePixelRatio || 1));
}

export function AnnotationCanvas({
  image,
  editor,
  tool,
  color,
  strokeWidth,
  selectedId,
  onSelect,
  onToolDone,
  backdrop,
  onGestureChange,
  onTextEntryChange,
}: {
  image: HTMLImageElement | null;
  editor: AnnotationHistory;
  tool: AnnotationTool;
  color: string;
  strokeWidth: number;
  selectedId: string | null;
  onSelect: (id: string | null) => void;
  onToolDone: () => void;
  backdrop: ScreenshotBackdrop | null;
  onGestureChange: (running: boolean) => void;
  onTextEntryChange: (open: boolean) => void;
}) {
  const area = useRef<HTMLDivElement>(null);
  const canvas = useRef<HTMLCanvasElement>(null);
  const [areaSize, setAreaSize] = useState({ width: 0, height: 0 });
  const gesture = useRef<Gesture | null>(null);
  const [entry, setEntryState] = useState<TextEntry | null>(null);
  // The open entry as of the last event, ahead of the render: Enter and the blur that may follow it
  // both end the entry, and only the first may add the text.
  const openEntry = useRef<TextEntry | null>(null);
  const setEntry = (next: TextEntry | null) => {
    openEntry.current = next;
    setEntryState(next);
  };
  const shown = useRef<{ image: HTMLImageElement; canvas: HTMLCanvasElement } | null>(null);
  // While a shape is made or moved, everything under it and everything over it is drawn once into
  // layers of their own, so each pointer move draws three pictures and one shape, not every shape.
  const layers = useRef<{
    key: string;
    below: HTMLCanvasElement;
    above: HTMLCanvasElement | null;
    // The canvas pixels the moving shape last covered.
    last: { x: number; y: number; right: number; bottom: number } | null;
  } | null>(null);
  // The document as the running drag has made it; it reaches the history when the drag ends.
  const live = useRef<AnnotationDocument | null>(null);
  const latest = useRef(editor);
  latest.current = editor;

  useLayoutEffect(() => {
    const element = area.current;
    if (!element) return;
    const observer = new ResizeObserver(([first]) => {
      if (first) setAreaSize({ width: first.contentRect.width, height: first.contentRect.height });
    });
    observer.observe(element);
    return () => observer.disconnect();
  }, []);

  const scale = image ? displayScale(image, backdrop, areaSize) : 0;

  // Draws a document; during a drag it is called for each pointer move with the document as the drag
  // makes it, without a render of the page.
  const paint = useRef<(doc: AnnotationDocument) => void>(() => undefined);
  paint.current = (doc: AnnotationDocument) => {
    const element = canvas.current;
    if (!element || !image || scale <= 0) return;
    // The canvas holds the picture at the size it is shown (never above its own): redrawing a 4K
    // picture in full on every pointer move is too slow. Saving and copying flatten at full size.
    // Setting the size clears and reallocates the canvas, so it is set only when the size changes.
    const width = Math.max(1, Math.round(image.naturalWidth * scale));
    const height = Math.max(1, Math.round(image.naturalHeight * scale));
    if (element.width !== width) element.width = width;
    if (element.height !== height) element.height = height;
    const context = element.getContext("2d");
    if (!context) return;
    if (shown.current?.image !== image || shown.current.canvas.width !== width || shown.current.canvas.height !== height) {
      // The picture scaled once per size: scaling the full picture on every redraw is most of its cost.
      const copy = makeCanvas(width, height);
      copy.context.imageSmoothingEnabled = true;
      copy.context.imageSmoothingQuality = "high";
      copy.context.drawImage(image, 0, 0, width, height);
      shown.current = { image, canvas: copy.canvas };
    }
    const toPicture = [width / image.naturalWidth, 0, 0, height / image.naturalHeight, 0, 0] as const;
    const running = gesture.current;
    const movingId = running && running.kind !== "crop" ? running.shape.id : null;
    const at = movingId ? doc.shapes.findIndex((shape) => shape.id === movingId) : -1;
    if (at < 0) {
      layers.current = null;
      context.setTransform(1, 0, 0, 1, 0, 0);
      context.clearRect(0, 0, width, height);
      context.setTransform(...toPicture);
      renderAnnotations(context, image, doc, { showCropOverlay: true, selectedId, shown: shown.current.canvas });
      return;
    }
    const key = `${movingId}|${width}|${height}`;
    if (layers.current?.key !== key) {
      // The other shapes do not change while one is dragged.
      const below = makeCanvas(width, height);
      below.context.setTransform(...toPicture);
      renderAnnotations(below.context, image, { ...doc, shapes: doc.shapes.slice(0, at) }, { shown: shown.current.canvas });
      let above: HTMLCanvasElement | null = null;
      if (at < doc.shapes.length - 1) {
        const over = makeCanvas(width, height);
        over.context.setTransform(...toPicture);
        for (const shape of doc.shapes.slice(at + 1)) drawShape(over.context, image, shape);
        above = over.canvas;
      }
      layers.current = { key, below: below.canvas, above, last: null };
    }
    // Only where the shape was and where it is now is drawn again: the rest of the canvas, and of the
    // window, stays as it is.
    const moving = doc.shapes[at]!;
    const bounds = shapeBounds(moving);
    const margin = 4 + Math.max(10, 4 * moving.strokeWidth) + Math.max(2, image.naturalWidth / 400);
    const sx = width / image.naturalWidth;
    const sy = height / image.naturalHeight;
    const now = {
      x: Math.floor((bounds.x - margin) * sx),
      y: Math.floor((bounds.y - margin) * sy),
      right: Math.ceil((bounds.x + bounds.width + margin) * sx),
      bottom: Math.ceil((bounds.y + bounds.height + margin) * sy),
    };
    const last = layers.current.last ?? { x: 0, y: 0, right: width, bottom: height };
    layers.current.last = now;
    const x = Math.max(0, Math.min(now.x, last.x));
    const y = Math.max(0, Math.min(now.y, last.y));
    const w = Math.min(width, Math.max(now.right, last.right)) - x;
    const h = Math.min(height, Math.max(now.bottom, last.bottom)) - y;
    if (w <= 0 || h <= 0) return;
    context.save();
    context.setTransform(1, 0, 0, 1, 0, 0);
    context.beginPath();
    context.rect(x, y, w, h);
    context.clip();
    context.clearRect(x, y, w, h);
    context.drawImage(layers.current.below, x, y, w, h, x, y, w, h);
    context.setTransform(...toPicture);
    drawShape(context, image, moving);
    if (layers.current.above) {
      context.setTransform(1, 0, 0, 1, 0, 0);
      context.drawImage(layers.current.above, x, y, w, h, x, y, w, h);
      context.setTransform(...toPicture);
    }
    renderOverlays(context, image, doc, { showCropOverlay: true, selectedId });
    context.restore();
  };
  useEffect(() => paint.current(live.current ?? editor.doc), [image, editor.doc, selectedId, scale]);

  useEffect(() => onTextEntryChange(entry !== null), [entry, onTextEntryChange]);

  if (!image) {
    return (
      <div ref={area} className="flex flex-1 items-center justify-center p-4">
        <div className="h-[60%] w-[70%] animate-pulse rounded-lg bg-muted" aria-label="Loading picture" />
      </div>
    );
  }

  const natural = { width: image.naturalWidth, height: image.naturalHeight };
  const layout = pictureLayout(image, backdrop);
  const g = fitFactor(layout, areaSize);

  const toImage = (event: PointerEvent<HTMLCanvasElement>): Point => {
    const box = event.currentTarget.getBoundingClientRect();
    return {
      x: ((event.clientX - box.left) / (box.width || 1)) * natural.width,
      y: ((event.clientY - box.top) / (box.height || 1)) * natural.height,
    };
  };

  // Ends the entry with the text its field holds (or, from a press on the canvas, the last typed).
  const commitEntry = (typed?: string) => {
    const ending = openEntry.current;
    if (!ending) return;
    const text = (typed ?? ending.text).trim();
    setEntry(null);
    if (text !== "") {
      latest.current.addShape({
        id: newShapeId(),
        type: "text",
        color,
        strokeWidth,
        at: ending.point,
        text,
        fontSize: Math.max(16, 7 * strokeWidth),
      });
    }
  };

  const onPointerDown = (event: PointerEvent<HTMLCanvasElement>) => {
    if (event.button !== 0) return;
    if (openEntry.current) {
      commitEntry();
      return;
    }
    const point = toImage(event);
    if (tool === "text") {
      event.preventDefault();
      const box = event.currentTarget.getBoundingClientRect();
      setEntry({ point, left: event.clientX - box.left, top: event.clientY - box.top, text: "" });
      return;
    }
    capturePointer(event.currentTarget, event.pointerId);
    layers.current = null;
    const shapes = editor.doc.shapes;
    if (tool === "select") {
      const hit = hitTestShapes(shapes, point);
      onSelect(hit?.id ?? null);
      if (hit) gesture.current = { kind: "move", shape: hit, origin: point };
    } else if (tool === "number") {
      editor.addShape({
        id: newShapeId(),
        type: "number",
        color,
        strokeWidth,
        at: point,
        value: nextStepNumber(shapes),
        radius: Math.max(14, 5 * strokeWidth),
      });
      return;
    } else if (tool === "crop") {
      gesture.current = { kind: "crop", origin: point, moved: false };
    } else {
      const base = { id: newShapeId(), color, strokeWidth };
      const shape: AnnotationShape =
        tool === "pen" || tool === "highlight"
          ? { ...base, type: tool, points: [point] }
          : tool === "arrow" || tool === "line"
            ? { ...base, type: tool, from: point, to: point }
            : { ...base, type: tool, box: normaliseRect(point, point) };
      gesture.current = { kind: "create", shape, origin: point };
      live.current = { ...editor.doc, shapes: [...editor.doc.shapes, shape] };
      paint.current(live.current);
    }
    if (gesture.current) {
      live.current ??= editor.doc;
      onGestureChange(true);
    }
  };

  const replaced = (doc: AnnotationDocument, shape: AnnotationShape) => ({
    ...doc,
    shapes: doc.shapes.map((entry) => (entry.id === shape.id ? shape : entry)),
  });

  const onPointerMove = (event: PointerEvent<HTMLCanvasElement>) => {
    const running = gesture.current;
    const doc = live.current;
    if (!running || !doc) return;
    const point = toImage(event);
    if (running.kind === "move") {
      live.current = replaced(doc, translateShape(running.shape, point.x - running.origin.x, point.y - running.origin.y));
    } else if (running.kind === "crop") {
      running.moved = true;
      live.current = { ...doc, crop: clampRectToImage(normaliseRect(running.origin, point), natural.width, natural.height) };
    } else {
      const shape = running.shape;
      const next: AnnotationShape =
        shape.type === "pen" || shape.type === "highlight"
          ? { ...shape, points: [...shape.points, point] }
          : shape.type === "arrow" || shape.type === "line"
            ? { ...shape, to: point }
            : { ...(shape as Extract<AnnotationShape, { box: unknown }>), box: normaliseRect(running.origin, point) };
      running.shape = next;
      live.current = replaced(doc, next);
    }
    paint.current(live.current);
  };

  const endGesture = () => {
    const running = gesture.current;
    let doc = live.current;
    if (!running || !doc) return;
    gesture.current = null;
    live.current = null;
    layers.current = null;
    const current = latest.current;
    if (running.kind === "crop") {
      if (running.moved && !(doc.crop && doc.crop.width > 4 && doc.crop.height > 4)) doc = { ...doc, crop: null };
    } else if (running.kind === "create" && boxTypes.has(running.shape.type)) {
      const tooSmall = (shape: AnnotationShape) =>
        shape.id === running.shape.id && "box" in shape && (shape.box.width < 4 || shape.box.height < 4);
      doc = { ...doc, shapes: doc.shapes.filter((shape) => !tooSmall(shape)) };
    }
    // The whole drag is one step: the document before it is the one to undo to.
    current.preview(doc);
    current.endGesture();
    if (running.kind === "crop") onToolDone();
    onGestureChange(false);
  };

  const picture = {
    left: layout.imageX * g,
    top: layout.imageY * g,
    width: natural.width * g,
    height: natural.height * g,
  };

  return (
    <div ref={area} className="relative flex min-h-0 flex-1 items-center justify-center overflow-hidden p-4">
      <div
        className="relative shrink-0"
        style={{
          width: layout.outputWidth * g,
          height: layout.outputHeight * g,
          background: backdrop ? backgroundCss(backdrop.background) : undefined,
        }}
      >
        <div
          className="absolute overflow-hidden"
          style={{
            ...picture,
            borderRadius: backdrop ? layout.radius * g : 8,
            boxShadow: backdrop
              ? layout.shadowOpacity > 0
                ? `0 ${layout.shadowOffsetY * g}px ${layout.shadowBlur * g}px rgb(0 0 0 / ${layout.shadowOpacity})`
                : undefined
              : "0 2px 16px rgb(0 0 0 / 0.18)",
          }}
        >
          <canvas
            ref={canvas}
            data-testid="annotation-canvas"
            className="block size-full touch-none"
            style={{ cursor: tool === "select" ? "default" : tool === "text" ? "text" : "crosshair" }}
            onPointerDown={onPointerDown}
            onPointerMove={onPointerMove}
            onPointerUp={endGesture}
            onPointerCancel={endGesture}
            onLostPointerCapture={endGesture}
          />
        </div>
        {entry && (
          <Input
            autoFocus
            aria-label="Annotation text"
            value={entry.text}
            onChange={(event) => {
              const text = event.target.value;
              if (openEntry.current) setEntry({ ...openEntry.current, text });
            }}
            onKeyDown={(event) => {
              event.stopPropagation();
              // Escape ends typing as a click elsewhere does: what was typed is kept.
              if (event.key === "Enter" || event.key === "Escape") commitEntry(event.currentTarget.value);
            }}
            onBlur={(event) => commitEntry(event.currentTarget.value)}
            className="absolute h-auto w-auto min-w-[120px] rounded border-primary px-1.5 py-0.5 text-[13px] shadow"
            style={{ left: picture.left + entry.left, top: picture.top + entry.top - 14 - 24 }}
          />
        )}
      </div>
    </div>
  );
}
