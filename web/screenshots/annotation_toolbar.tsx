// The annotation editor's tools, colours and thicknesses, as a vertical strip.

import {
  ArrowUpRight,
  Circle,
  Crop,
  Grid3x3,
  Highlighter,
  Minus,
  MousePointer2,
  PenLine,
  Droplets,
  Square,
  Type,
} from "lucide-react";
import type { ReactNode } from "react";

import { cn } from "../ui/cn";
import { Tooltip } from "../ui/tooltip";
import type { AnnotationTool } from "./annotation_canvas";
import { annotationPalette } from "./annotation_document";

export const annotationTools: { id: AnnotationTool; label: string; key: string; icon: ReactNode }[] = [
  { id: "select", label: "Select", key: "V", icon: <MousePointer2 /> },
  { id: "pen", label: "Pen", key: "P", icon: <PenLine /> },
  { id: "highlight", label: "Marker", key: "H", icon: <Highlighter /> },
  { id: "arrow", label: "Arrow", key: "A", icon: <ArrowUpRight /> },
  { id: "line", label: "Line", key: "L", icon: <Minus /> },
  { id: "rect", label: "Rectangle", key: "R", icon: <Square /> },
  { id: "ellipse", label: "Ellipse", key: "O", icon: <Circle /> },
  { id: "text", label: "Text", key: "T", icon: <Type /> },
  { id: "number", label: "Numbered step", key: "N", icon: <span className="text-[13px] font-bold">1</span> },
  { id: "blur", label: "Blur", key: "B", icon: <Droplets /> },
  { id: "pixelate", label: "Pixelate", key: "X", icon: <Grid3x3 /> },
  { id: "crop", label: "Crop", key: "C", icon: <Crop /> },
];

export const thicknesses = [2, 4, 8, 14];

export function AnnotationToolbar({
  tool,
  onTool,
  color,
  onColor,
  strokeWidth,
  onStrokeWidth,
}: {
  tool: AnnotationTool;
  onTool: (tool: AnnotationTool) => void;
  color: string;
  onColor: (color: string) => void;
  strokeWidth: number;
  onStrokeWidth: (width: number) => void;
}) {
  return (
    <div role="toolbar" aria-label="Annotation tools" aria-orientation="vertical" className="card-surface flex w-[60px] shrink-0 flex-col items-center gap-1 overflow-y-auto py-2">
      {annotationTools.map((entry) => (
        <Tooltip key={entry.id} content={`${entry.label} · ${entry.key}`} side="right">
          <button
            type="button"
            aria-label={`${entry.label} (${entry.key})`}
            aria-pressed={tool === entry.id}
            onClick={() => onTool(entry.id)}
            className={cn(
              "flex size-8 items-center justify-center rounded-md text-muted-foreground hover:bg-muted hover:text-foreground [&_svg]:size-4",
              tool === entry.id && "bg-primary text-primary-foreground hover:bg-primary hover:text-primary-foreground",
            )}
          >
            {entry.icon}
          </button>
        </Tooltip>
      ))}
      <span className="my-1 h-px w-8 bg-border" aria-hidden />
      <div role="group" aria-label="Colour" className="grid grid-cols-2 gap-1.5">
        {annotationPalette.map((entry) => (
          <button
            key={entry.color}
            type="button"
            aria-label={entry.name}
            title={entry.name}
            aria-pressed={color === entry.color}
            onClick={() => onColor(entry.color)}
            className={cn("size-5 rounded-full border border-black/20 transition-transform", color === entry.color && "scale-125 outline-2 outline-ring")}
            style={{ background: entry.color }}
          />
        ))}
      </div>
      <span className="my-1 h-px w-8 bg-border" aria-hidden />
      <div role="group" aria-label="Thickness" className="flex flex-col gap-1">
        {thicknesses.map((width) => (
          <button
            key={width}
            type="button"
            aria-label={`Thickness ${width}`}
            aria-pressed={strokeWidth === width}
            onClick={() => onStrokeWidth(width)}
            className={cn("flex h-6 w-9 items-center justify-center rounded-md hover:bg-muted", strokeWidth === width && "bg-muted")}
          >
            <span className="block w-[18px] rounded-full bg-foreground" style={{ height: Math.max(2, width / 1.6) }} />
          </button>
        ))}
      </div>
    </div>
  );
}
