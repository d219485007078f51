// The "Marks" tab: marks that hide or point something out, each with its kind, colour, text and times.

import { Move, Trash2 } from "lucide-react";

import { Button } from "../ui/button";
import { Input } from "../ui/input";
import { limits, type MarkKind, type VideoRegion } from "./edit";
import { fromCheck, Hint, PanelSection, TimeField, toCheck } from "./fields";
import type { TabProps } from "./panel_props";
import { PlayheadTime } from "./playhead";
import { round1 } from "./time_map";

const markKinds: { value: MarkKind; label: string; title: string; hides: boolean; colour: string | null }[] = [
  { value: "blur", label: "Blur", title: "Blur (obscures)", hides: true, colour: null },
  { value: "pixelate", label: "Pixelate", title: "Pixelate (obscures)", hides: true, colour: null },
  { value: "redact", label: "Solid box", title: "Solid box (redacts)", hides: true, colour: "#1C1C1E" },
  { value: "arrow", label: "Arrow", title: "Arrow", hides: false, colour: "#FF3B30" },
  { value: "rect", label: "Box", title: "Box", hides: false, colour: "#FF3B30" },
  { value: "highlight", label: "Highlight", title: "Highlight", hides: false, colour: "#FFD60A" },
  { value: "text", label: "Text", title: "Text", hides: false, colour: "#FFFFFF" },
];

const markColours = [
  ["#FF3B30", "Red"],
  ["#FF9F0A", "Orange"],
  ["#FFD60A", "Yellow"],
  ["#30D158", "Green"],
  ["#0A84FF", "Blue"],
  ["#5E5CE6", "Indigo"],
  ["#FFFFFF", "White"],
  ["#1C1C1E", "Black"],
] as const;

const markRects: Partial<Record<MarkKind, VideoRegion["rect"]>> = {
  arrow: { x: 0.3, y: 0.3, width: 0.2, height: 0.15 },
  text: { x: 0.3, y: 0.44, width: 0.4, height: 0.08 },
  highlight: { x: 0.3, y: 0.46, width: 0.4, height: 0.06 },
};

export function newMark(kind: MarkKind, t: number, trimStart: number, trimEnd: number): VideoRegion {
  const clamped = Math.min(Math.max(t, trimStart), trimEnd);
  const start = Math.max(0, Math.min(round1(clamped), Math.floor((trimEnd - 0.2) * 10 + 1e-9) / 10));
  return {
    id: crypto.randomUUID(),
    kind,
    start,
    end: round1(Math.min(trimEnd, start + 3)),
    rect: markRects[kind] ?? { x: 0.35, y: 0.4, width: 0.3, height: 0.2 },
    color: markKinds.find((entry) => entry.value === kind)!.colour,
    text: kind === "text" ? "Label" : null,
  };
}

export function MarksTab({ edit, duration, playhead, onApply, onPreview, editedMark, onEditMark }: TabProps) {
  const full = edit.regions.length >= limits.marks || !(duration > 0);
  const add = (kind: MarkKind) => {
    const mark = newMark(kind, playhead.get(), edit.start, edit.end);
    const regions = [...edit.regions, mark];
    onApply({ ...edit, regions });
    onEditMark?.(mark.id, regions);
  };
  const set = (id: string, change: Partial<VideoRegion>, preview = false) => {
    const next = { ...edit, regions: edit.regions.map((mark) => (mark.id === id ? { ...mark, ...change } : mark)) };
    if (preview) onPreview(next);
    else onApply(next);
  };
  const buttons = (hides: boolean) =>
    markKinds
      .filter((kind) => kind.hides === hides)
      .map((kind) => (
        <Button key={kind.value} size="xs" disabled={full} title={kind.title} onClick={() => add(kind.value)}>
          {kind.label}
        </Button>
      ));
  return (
    <PanelSection title="Marks">
      <p className="text-[12px] font-medium">Hide something</p>
      <Hint>
        Blur and pixelate <em>obscure</em> — text can sometimes be read back through them. For passwords, keys and personal details use{" "}
        <em>Solid box</em>, which removes what's underneath.
      </Hint>
      <div className="flex flex-wrap gap-1">{buttons(true)}</div>
      <p className="text-[12px] font-medium">Point something out</p>
      <div className="flex flex-wrap gap-1">{buttons(false)}</div>
      <Hint>
        Added at <PlayheadTime playhead={playhead} seconds /> for 3 seconds. Marks stay on what they cover through the crop, zoom and frame, and are burned
        into the export.
      </Hint>
      {[...edit.regions]
        .sort((a, b) => a.start - b.start)
        .map((mark) => {
          const kind = markKinds.find((entry) => entry.value === mark.kind)!;
          return (
            <div key={mark.id} className="flex flex-col gap-1.5 rounded-lg bg-muted/60 p-2 text-[12px]">
              <div className="flex items-center justify-between">
                <span>{kind.title}</span>
                <span className="flex gap-0.5">
                  <Button
                    size="icon-sm"
                    variant={editedMark === mark.id ? "subtle" : "ghost"}
                    aria-pressed={editedMark === mark.id}
                    aria-label={editedMark === mark.id ? "Done moving" : `Move the ${kind.title.toLowerCase()} on the preview`}
                    onClick={() => onEditMark?.(editedMark === mark.id ? null : mark.id)}
                  >
                    <Move aria-hidden />
                  </Button>
                  <Button
                    size="icon-sm"
                    variant="ghost"
                    aria-label="Delete mark"
                    onClick={() => {
                      if (editedMark === mark.id) onEditMark?.(null);
                      onApply({ ...edit, regions: edit.regions.filter((entry) => entry.id !== mark.id) });
                    }}
                  >
                    <Trash2 aria-hidden />
                  </Button>
                </span>
              </div>
              {mark.kind === "text" && (
                <Input
                  aria-label="Mark text"
                  maxLength={limits.titleText}
                  value={mark.text ?? ""}
                  aria-invalid={(mark.text ?? "").trim() === ""}
                  aria-describedby={(mark.text ?? "").trim() === "" ? `${mark.id}-blank` : undefined}
                  onChange={(event) => set(mark.id, { text: event.target.value }, true)}
                  onBlur={(event) => {
                    // What the field holds is what is kept, whatever changed the marks meanwhile.
                    const text = event.currentTarget.value;
                    onApply((current) => ({ ...current, regions: current.regions.map((entry) => (entry.id === mark.id ? { ...entry, text } : entry)) }));
                  }}
                  className="h-7 text-[12px]"
                />
              )}
              {mark.kind === "text" && (mark.text ?? "").trim() === "" && (
                <p id={`${mark.id}-blank`} className="text-[11px] text-danger">
                  Type a label, or remove it.
                </p>
              )}
              {kind.colour && (
                <div role="group" aria-label="Colour" className="flex gap-1">
                  {markColours.map(([colour, name]) => (
                    <button
                      key={colour}
                      type="button"
                      aria-label={name}
                      aria-pressed={mark.color?.toLowerCase() === colour.toLowerCase()}
                      onClick={() => set(mark.id, { color: colour })}
                      className="size-5 rounded-full border border-black/20 aria-pressed:outline-2 aria-pressed:outline-ring"
                      style={{ background: colour }}
                    />
                  ))}
                </div>
              )}
              <div className="flex gap-2">
                <TimeField
                  label="From"
                  value={mark.start}
                  check={fromCheck(mark.end)}
                  onCommit={(start) => set(mark.id, { start })}
                />
                <TimeField
                  label="To"
                  value={mark.end}
                  check={toCheck(mark.start, edit.end)}
                  onCommit={(end) => set(mark.id, { end })}
                />
              </div>
            </div>
          );
        })}
    </PanelSection>
  );
}

