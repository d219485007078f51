// Drawing annotations on a canvas, and flattening picture, shapes and backdrop into one PNG.

import {
  backdropLayout,
  effectiveCrop,
  exportSize,
  gradientLine,
  shapeBounds,
  type AnnotationDocument,
  type AnnotationShape,
  type BackdropLayout,
  type ScreenshotBackdrop,
} from "./annotation_document";

type Context = CanvasRenderingContext2D;
type Source = CanvasImageSource & { width: number; height: number };

const textFont = "-apple-system, BlinkMacSystemFont, SF Pro Text, system-ui, sans-serif";
const digitFont = "-apple-system, BlinkMacSystemFont, system-ui, sans-serif";

export function makeCanvas(width: number, height: number): { canvas: HTMLCanvasElement; context: Context } {
  const canvas = document.createElement("canvas");
  canvas.width = width;
  canvas.height = height;
  const context = canvas.getContext("2d");
  if (!context) throw new Error("Canvas is unavailable.");
  return { canvas, context };
}

// Some web views accept `filter` and ignore it: a blurred dot read back tells whether it works.
let filterWorks: boolean | null = null;
function canvasFilterWorks(): boolean {
  if (filterWorks !== null) return filterWorks;
  try {
    const { context } = makeCanvas(9, 9);
    context.fillStyle = "#000";
    context.fillRect(0, 0, 9, 9);
    const dot = makeCanvas(9, 9);
    dot.context.fillStyle = "#fff";
    dot.context.fillRect(4, 4, 1, 1);
    context.filter = "blur(2px)";
    context.drawImage(dot.canvas, 0, 0);
    filterWorks = context.getImageData(2, 4, 1, 1).data[0]! > 0;
  } catch {
    filterWorks = false;
  }
  return filterWorks;
}

// One box-blur pass along rows (horizontal) or columns, on RGBA bytes.
function boxPass(source: Uint8ClampedArray, target: Uint8ClampedArray, width: number, height: number, radius: number, horizontal: boolean) {
  const lines = horizontal ? height : width;
  const length = horizontal ? width : height;
  const step = horizontal ? 4 : width * 4;
  const span = radius * 2 + 1;
  for (let line = 0; line < lines; line += 1) {
    const base = horizontal ? line * width * 4 : line * 4;
    for (let channel = 0; channel < 4; channel += 1) {
      let sum = 0;
      for (let k = -radius; k <= radius; k += 1) sum += source[base + Math.min(length - 1, Math.max(0, k)) * step + channel]!;
      for (let i = 0; i < length; i += 1) {
        target[base + i * step + channel] = sum / span;
        const leaving = Math.max(0, i - radius);
        const entering = Math.min(length - 1, i + radius + 1);
        sum += source[base + entering * step + channel]! - source[base + leaving * step + channel]!;
      }
    }
  }
}

// Three box passes each way come close to a Gaussian of the same radius.
function blurInScript(canvas: HTMLCanvasElement, context: Context, radius: number) {
  const pixels = context.getImageData(0, 0, canvas.width, canvas.height);
  const scratch = new Uint8ClampedArray(pixels.data.length);
  const box = Math.max(1, Math.round(radius / Math.sqrt(3)));
  for (let pass = 0; pass < 3; pass += 1) {
    boxPass(pixels.data, scratch, canvas.width, canvas.height, box, true);
    boxPass(scratch, pixels.data, canvas.width, canvas.height, box, false);
  }
  context.putImageData(pixels, 0, 0);
}

interface BlurredRegion {
  canvas: HTMLCanvasElement;
  x: number;
  y: number;
}

// A blurred box is worked out from the part of the picture around it (three radii on every side is
// all a Gaussian reaches) and kept, so redrawing while another shape is dragged costs one copy.
const blurCache = new WeakMap<object, Map<string, BlurredRegion>>();
const blurCacheSize = 32;

function blurredRegion(image: Source, box: { x: number; y: number; width: number; height: number }, radius: number): BlurredRegion {
  const margin = Math.ceil(radius * 3);
  const x = Math.max(0, Math.floor(box.x - margin));
  const y = Math.max(0, Math.floor(box.y - margin));
  const width = Math.min(image.width, Math.ceil(box.x + box.width + margin)) - x;
  const height = Math.min(image.height, Math.ceil(box.y + box.height + margin)) - y;
  const key = `${radius}|${x}|${y}|${width}|${height}`;
  let byKey = blurCache.get(image);
  if (!byKey) blurCache.set(image, (byKey = new Map()));
  const kept = byKey.get(key);
  if (kept) return kept;
  const { canvas, context } = makeCanvas(Math.max(1, width), Math.max(1, height));
  if (canvasFilterWorks()) {
    context.filter = `blur(${radius}px)`;
    context.drawImage(image, x, y, width, height, 0, 0, width, height);
  } else {
    context.drawImage(image, x, y, width, height, 0, 0, width, height);
    blurInScript(canvas, context, radius);
  }
  const region = { canvas, x, y };
  byKey.set(key, region);
  if (byKey.size > blurCacheSize) byKey.delete(byKey.keys().next().value!);
  return region;
}

function strokePoints(context: Context, points: readonly { x: number; y: number }[]) {
  context.beginPath();
  context.moveTo(points[0]!.x, points[0]!.y);
  if (points.length === 1) context.lineTo(points[0]!.x + 0.1, points[0]!.y);
  for (const point of points.slice(1)) context.lineTo(point.x, point.y);
  context.stroke();
}

export function drawShape(context: Context, source: Source, shape: AnnotationShape): void {
  context.save();
  context.strokeStyle = shape.color;
  context.fillStyle = shape.color;
  context.lineWidth = shape.strokeWidth;
  context.lineCap = "round";
  context.lineJoin = "round";
  switch (shape.type) {
    case "pen":
      strokePoints(context, shape.points);
      break;
    case "highlight":
      context.globalAlpha = 0.35;
      context.lineWidth = shape.strokeWidth * 3;
      strokePoints(context, shape.points);
      break;
    case "line":
    case "arrow": {
      context.beginPath();
      context.moveTo(shape.from.x, shape.from.y);
      context.lineTo(shape.to.x, shape.to.y);
      context.stroke();
      if (shape.type === "arrow") {
        const angle = Math.atan2(shape.to.y - shape.from.y, shape.to.x - shape.from.x);
        const head = Math.max(10, 3.5 * shape.strokeWidth);
        context.beginPath();
        context.moveTo(shape.to.x, shape.to.y);
        context.lineTo(shape.to.x - head * Math.cos(angle - Math.PI / 7), shape.to.y - head * Math.sin(angle - Math.PI / 7));
        context.lineTo(shape.to.x - head * Math.cos(angle + Math.PI / 7), shape.to.y - head * Math.sin(angle + Math.PI / 7));
        context.closePath();
        context.fill();
      }
      break;
    }
    case "rect":
      context.strokeRect(shape.box.x, shape.box.y, shape.box.width, shape.box.height);
      break;
    case "ellipse":
      context.beginPath();
      context.ellipse(
        shape.box.x + shape.box.width / 2,
        shape.box.y + shape.box.height / 2,
        shape.box.width / 2,
        shape.box.height / 2,
        0,
        0,
        Math.PI * 2,
      );
      context.stroke();
      break;
    case "blur":
    case "pixelate": {
      const { box } = shape;
      if (box.width < 1 || box.height < 1) break;
      context.beginPath();
      context.rect(box.x, box.y, box.width, box.height);
      context.clip();
      const amount = Math.max(6, 2.5 * shape.strokeWidth);
      if (shape.type === "blur") {
        const region = blurredRegion(source, box, amount);
        context.drawImage(region.canvas, region.x, region.y);
      } else {
        const cellsX = Math.max(1, Math.round(box.width / amount));
        const cellsY = Math.max(1, Math.round(box.height / amount));
        const small = makeCanvas(cellsX, cellsY);
        small.context.imageSmoothingEnabled = true;
        small.context.imageSmoothingQuality = "high";
        small.context.drawImage(source, box.x, box.y, box.width, box.height, 0, 0, cellsX, cellsY);
        context.imageSmoothingEnabled = false;
        context.drawImage(small.canvas, 0, 0, cellsX, cellsY, box.x, box.y, box.width, box.height);
      }
      break;
    }
    case "text":
      context.font = `600 ${shape.fontSize}px ${textFont}`;
      context.textBaseline = "alphabetic";
      context.textAlign = "left";
      context.strokeStyle = "rgb(0 0 0 / 0.55)";
      context.lineWidth = Math.max(2, shape.fontSize / 8);
      context.strokeText(shape.text, shape.at.x, shape.at.y);
      context.fillText(shape.text, shape.at.x, shape.at.y);
      break;
    case "number":
      context.beginPath();
      context.arc(shape.at.x, shape.at.y, shape.radius, 0, Math.PI * 2);
      context.fill();
      context.fillStyle = "#ffffff";
      context.font = `700 ${Math.round(1.15 * shape.radius)}px ${digitFont}`;
      context.textAlign = "center";
      context.textBaseline = "middle";
      context.fillText(String(shape.value), shape.at.x, shape.at.y + 1);
      break;
  }
  context.restore();
}

export function renderAnnotations(
  context: Context,
  image: Source,
  document: AnnotationDocument,
  options: { showCropOverlay?: boolean; selectedId?: string | null; shown?: Source } = {},
): void {
  // `shown` is the picture already scaled to the size it is drawn at, which is quicker to draw.
  if (options.shown) context.drawImage(options.shown, 0, 0, image.width, image.height);
  else context.drawImage(image, 0, 0);
  for (const shape of document.shapes) drawShape(context, image, shape);
  renderOverlays(context, image, document, options);
}

// The crop's shade and the selection's outline, drawn over everything else.
export function renderOverlays(
  context: Context,
  image: Source,
  document: AnnotationDocument,
  options: { showCropOverlay?: boolean; selectedId?: string | null },
): void {
  // In picture pixels: the context may be scaled to draw the picture at the size it is shown.
  const width = image.width;
  if (options.showCropOverlay && document.crop) {
    const crop = document.crop;
    context.save();
    context.fillStyle = "rgb(0 0 0 / 0.45)";
    context.beginPath();
    context.rect(0, 0, width, image.height);
    context.rect(crop.x, crop.y, crop.width, crop.height);
    context.fill("evenodd");
    context.strokeStyle = "#0A84FF";
    context.lineWidth = Math.max(2, width / 500);
    context.strokeRect(crop.x, crop.y, crop.width, crop.height);
    context.restore();
  }
  const selected = options.selectedId ? document.shapes.find((shape) => shape.id === options.selectedId) : undefined;
  if (selected) {
    const bounds = shapeBounds(selected);
    context.save();
    context.strokeStyle = "#0A84FF";
    context.lineWidth = Math.max(1.5, width / 800);
    context.setLineDash([6, 4]);
    context.strokeRect(bounds.x, bounds.y, bounds.width, bounds.height);
    context.restore();
  }
}

function roundedRect(context: Context, x: number, y: number, width: number, height: number, radius: number) {
  const r = Math.min(radius, width / 2, height / 2);
  context.beginPath();
  context.moveTo(x + r, y);
  context.arcTo(x + width, y, x + width, y + height, r);
  context.arcTo(x + width, y + height, x, y + height, r);
  context.arcTo(x, y + height, x, y, r);
  context.arcTo(x, y, x + width, y, r);
  context.closePath();
}

function fillBackground(context: Context, backdrop: ScreenshotBackdrop, width: number, height: number) {
  const background = backdrop.background;
  if (background.kind === "solid") {
    context.fillStyle = background.color;
  } else {
    const line = gradientLine(width, height, background.angle);
    const gradient = context.createLinearGradient(line.x0, line.y0, line.x1, line.y1);
    gradient.addColorStop(0, background.from);
    gradient.addColorStop(1, background.to);
    context.fillStyle = gradient;
  }
  context.fillRect(0, 0, width, height);
}

export function drawBackdrop(context: Context, picture: Source, backdrop: ScreenshotBackdrop, layout: BackdropLayout): void {
  const { outputWidth, outputHeight, imageX, imageY, imageWidth, imageHeight, radius } = layout;
  fillBackground(context, backdrop, outputWidth, outputHeight);
  if (layout.shadowOpacity > 0) {
    context.save();
    context.shadowColor = `rgb(0 0 0 / ${layout.shadowOpacity})`;
    context.shadowBlur = layout.shadowBlur;
    context.shadowOffsetX = 0;
    context.shadowOffsetY = layout.shadowOffsetY;
    context.fillStyle = "#000";
    roundedRect(context, imageX, imageY, imageWidth, imageHeight, radius);
    context.fill();
    context.restore();
  }
  context.save();
  roundedRect(context, imageX, imageY, imageWidth, imageHeight, radius);
  context.clip();
  fillBackground(context, backdrop, outputWidth, outputHeight);
  context.drawImage(picture, imageX, imageY, imageWidth, imageHeight);
  context.restore();
}

export function flattenToCanvas(image: Source, document: AnnotationDocument, scale: number): HTMLCanvasElement {
  const area = effectiveCrop(document) ?? { x: 0, y: 0, width: image.width, height: image.height };
  const size = exportSize(image, document, scale);
  const { canvas, context } = makeCanvas(size.width, size.height);
  context.imageSmoothingEnabled = true;
  context.imageSmoothingQuality = "high";
  context.scale(size.width / area.width, size.height / area.height);
  context.translate(-area.x, -area.y);
  renderAnnotations(context, image, { ...document, crop: null });
  if (!document.backdrop) return canvas;
  const layout = backdropLayout(size.width, size.height, document.backdrop);
  const framed = makeCanvas(layout.outputWidth, layout.outputHeight);
  framed.context.imageSmoothingEnabled = true;
  framed.context.imageSmoothingQuality = "high";
  drawBackdrop(framed.context, canvas, document.backdrop, layout);
  return framed.canvas;
}

export function flattenToPng(image: Source, document: AnnotationDocument, scale: number): string {
  return flattenToCanvas(image, document, scale).toDataURL("image/png");
}

export function pngBase64(dataUrl: string): string {
  const comma = dataUrl.indexOf(",");
  return comma < 0 ? dataUrl : dataUrl.slice(comma + 1);
}

