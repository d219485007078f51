// What the export burns into the picture, drawn over the preview: captions across the stage, and the
// marks on the recording itself so that they follow the crop and the zoom.

import type { CSSProperties } from "react";

import { captionAt } from "./captions";
import type { CaptionTrack, VideoRegion } from "./edit";
import { usePlayheadTime, type Playhead } from "./playhead";

const captionFonts = {
  system: "-apple-system, system-ui, sans-serif",
  rounded: "ui-rounded, -apple-system, system-ui, sans-serif",
  serif: "ui-serif, 'New York', Georgia, serif",
  mono: "ui-monospace, 'SF Mono', Menlo, monospace",
};
const captionScale = { small: 0.04, medium: 0.052, large: 0.068 };

// Sized in the stage's own units (cqw, cqh), so it scales with the stage as the export would.
export function CaptionOverlay({ track, playhead, outputHeight }: { track: CaptionTrack; playhead: Playhead; outputHeight: number }) {
  const id = usePlayheadTime(playhead, (t) => captionAt(track.segments, t)?.id ?? "");
  const segment = id ? track.segments.find((candidate) => candidate.id === id) : undefined;
  if (!segment) return null;
  const { style } = track;
  const f = Math.max(12, Math.round(outputHeight * captionScale[style.size]));
  const unit = (pixels: number) => `${(pixels / outputHeight) * 100}cqh`;
  const text: CSSProperties = {
    fontSize: unit(f),
    lineHeight: 1.2,
    fontWeight: 600,
    fontFamily: captionFonts[style.font],
    padding: `${unit(Math.round(0.28 * f))} ${unit(Math.round(0.55 * f))}`,
    borderRadius: unit(0.3 * f),
    maxWidth: "84cqw",
    whiteSpace: "pre-wrap",
    background: style.box ? "rgb(0 0 0 / 0.72)" : undefined,
    WebkitTextStroke: style.box ? undefined : `${unit(Math.max(1.2, 0.04 * f))} rgb(0 0 0 / 0.9)`,
    paintOrder: "stroke fill",
  };
  return (
    <div
      className="pointer-events-none absolute inset-x-0 flex justify-center text-center text-white"
      style={{ [style.position === "top" ? "top" : "bottom"]: "6cqh", opacity: track.burn_in ? 1 : 0.55 }}
      data-testid="caption-overlay"
    >
      <span style={text}>{segment.text}</span>
    </div>
  );
}

function MarkDrawing({ mark, width, height }: { mark: VideoRegion; width: number; height: number }) {
  const { x, y, width: w, height: h } = mark.rect;
  const px = (fraction: number, side: number) => fraction * side;
  const u = Math.max(2, 0.004 * height);
  const colour = mark.color ?? "#000000";
  switch (mark.kind) {
    case "redact":
      return <rect x={px(x, width)} y={px(y, height)} width={px(w, width)} height={px(h, height)} fill={colour} />;
    case "rect":
      return (
        <rect
          x={px(x, width) + u / 2}
          y={px(y, height) + u / 2}
          width={Math.max(0, px(w, width) - u)}
          height={Math.max(0, px(h, height) - u)}
          fill="none"
          stroke={colour}
          strokeWidth={u}
          strokeLinejoin="round"
        />
      );
    case "highlight":
      return <rect x={px(x, width)} y={px(y, height)} width={px(w, width)} height={px(h, height)} fill={colour} fillOpacity={0.35} />;
    case "arrow": {
      const tail = { x: px(x, width), y: px(y, height) };
      const head = { x: px(x + w, width), y: px(y + h, height) };
      const angle = Math.atan2(head.y - tail.y, head.x - tail.x);
      const length = Math.max(10, 3.5 * u);
      const corner = (turn: number) => `${head.x - length * Math.cos(angle + turn)},${head.y - length * Math.sin(angle + turn)}`;
      return (
        <g>
          <line x1={tail.x} y1={tail.y} x2={head.x} y2={head.y} stroke={colour} strokeWidth={u} strokeLinecap="round" />
          <polygon points={`${head.x},${head.y} ${corner(-Math.PI / 7)} ${corner(Math.PI / 7)}`} fill={colour} />
        </g>
      );
    }
    case "text": {
      const size = Math.max(6, 0.7 * px(h, height));
      return (
        <text
          x={px(x, width) + 0.12 * size}
          y={px(y, height) + (px(h, height) + 0.7 * size) / 2}
          fontSize={size}
          fontWeight={600}
          fontFamily='-apple-system, BlinkMacSystemFont, "SF Pro Display", sans-serif'
          fill={colour}
          stroke="rgb(0 0 0 / 0.55)"
          strokeWidth={Math.max(2, size / 8)}
          paintOrder="stroke"
        >
          {mark.text}
        </text>
      );
    }
    default:
      return null;
  }
}

// Marks in the recording's pixels, stretched over the whole recording as the video element is.
export function MarksOverlay({
  marks,
  playhead,
  width,
  height,
  alwaysId,
}: {
  marks: VideoRegion[];
  playhead: Playhead;
  width: number;
  height: number;
  alwaysId?: string;
}) {
  // The mark being edited stays drawn whatever the time.
  const key = usePlayheadTime(playhead, (t) =>
    marks
      .filter((mark) => (mark.start <= t && t < mark.end) || mark.id === alwaysId)
      .map((mark) => mark.id)
      .join(","),
  );
  if (key === "") return null;
  const shown = new Set(key.split(","));
  const visible = marks.filter((mark) => shown.has(mark.id));
  const w = Math.max(2, width);
  const h = Math.max(2, height);
  return (
    <div className="pointer-events-none absolute inset-0" data-testid="marks-overlay" style={{ containerType: "size" }}>
      {visible
        .filter((mark) => mark.kind === "blur" || mark.kind === "pixelate")
        .map((mark) => {
          const blur = mark.kind === "blur" ? Math.max(8, 0.012 * h) : Math.max(8, 0.02 * h) / 2;
          return (
            <div
              key={mark.id}
              className="absolute"
              style={{
                left: `${mark.rect.x * 100}%`,
                top: `${mark.rect.y * 100}%`,
                width: `${mark.rect.width * 100}%`,
                height: `${mark.rect.height * 100}%`,
                backdropFilter: `blur(${(blur / h) * 100}cqh)`,
                WebkitBackdropFilter: `blur(${(blur / h) * 100}cqh)`,
              }}
            />
          );
        })}
      <svg className="absolute inset-0 size-full" viewBox={`0 0 ${w} ${h}`} preserveAspectRatio="none" aria-hidden>
        {visible.map((mark) => (
          <MarkDrawing key={mark.id} mark={mark} width={w} height={h} />
        ))}
      </svg>
    </div>
  );
}
