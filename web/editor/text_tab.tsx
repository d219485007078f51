// The "Text" tab: titles shown over the video for a stretch of time.

import { Plus, Trash2 } from "lucide-react";

import { Button } from "../ui/button";
import { Input } from "../ui/input";
import { SegmentedControl } from "../ui/segmented_control";
import { limits, type TitleOverlay } from "./edit";
import { fromCheck, Hint, PanelSection, TimeField, toCheck } from "./fields";
import { CaptionsSection } from "./captions_section";
import type { TabProps } from "./panel_props";
import { round1 } from "./time_map";

const positions = [
  { value: "top", label: "Top" },
  { value: "center", label: "Center" },
  { value: "bottom", label: "Bottom" },
];
const sizes = [
  { value: "small", label: "Small" },
  { value: "medium", label: "Medium" },
  { value: "large", label: "Large" },
];

export function newTitle(t: number, trimStart: number, trimEnd: number): TitleOverlay {
  const start = round1(Math.min(Math.max(t, trimStart), Math.max(trimStart, trimEnd - 0.5)));
  return { id: crypto.randomUUID(), text: "Title", start, end: round1(Math.min(trimEnd, start + 3)), position: "bottom", size: "medium" };
}

// Titles in the order they appear in the video; changes find their title by id.
export const titlesByStart = (titles: readonly TitleOverlay[]) => [...titles].sort((a, b) => a.start - b.start);

export function TextTab(props: TabProps & { captionsOn: boolean }) {
  const { edit, duration, playhead, onApply, onPreview } = props;
  const set = (id: string, change: Partial<TitleOverlay>, preview = false) => {
    const next = { ...edit, titles: edit.titles.map((title) => (title.id === id ? { ...title, ...change } : title)) };
    if (preview) onPreview(next);
    else onApply(next);
  };
  return (
    <>
    <PanelSection
      title="Titles"
      action={
        <Button
          size="xs"
          disabled={edit.titles.length >= limits.titles || !(duration > 0)}
          onClick={() => onApply({ ...edit, titles: [...edit.titles, newTitle(playhead.get(), edit.start, edit.end)] })}
        >
          <Plus aria-hidden /> Add Title
        </Button>
      }
    >
      {edit.titles.length === 0 && (
        <>
          <p className="text-[12px] font-medium">No titles yet</p>
          <Hint>Move the playhead where a title should appear, then add one. It shows for 3 seconds — adjust as you like.</Hint>
        </>
      )}
      {titlesByStart(edit.titles).map((title) => {
        const blank = title.text.trim() === "";
        return (
          <div key={title.id} className="flex flex-col gap-1.5 rounded-lg bg-muted/60 p-2">
            <div className="flex items-center gap-1.5">
              <Input
                aria-label="Title text"
                value={title.text}
                maxLength={limits.titleText}
                aria-invalid={blank}
                aria-describedby={blank ? `${title.id}-blank` : undefined}
                onChange={(event) => set(title.id, { text: event.target.value }, true)}
                onBlur={(event) => {
                  // What the field holds is what is kept, whatever changed the titles meanwhile.
                  const text = event.currentTarget.value;
                  onApply((current) => ({ ...current, titles: current.titles.map((entry) => (entry.id === title.id ? { ...entry, text } : entry)) }));
                }}
                className="h-7 flex-1 text-[12px]"
              />
              <Button
                size="icon-sm"
                variant="ghost"
                aria-label="Delete title"
                onClick={() => onApply({ ...edit, titles: edit.titles.filter((entry) => entry.id !== title.id) })}
              >
                <Trash2 aria-hidden />
              </Button>
            </div>
            {blank && (
              <p id={`${title.id}-blank`} className="text-[11px] text-danger">
                Type some text, or remove this title.
              </p>
            )}
            <SegmentedControl size="sm" aria-label="Title position" value={title.position} options={positions} onValueChange={(value) => set(title.id, { position: value as TitleOverlay["position"] })} />
            <SegmentedControl size="sm" aria-label="Title size" value={title.size} options={sizes} onValueChange={(value) => set(title.id, { size: value as TitleOverlay["size"] })} />
            <div className="flex gap-2">
              <TimeField
                label="From"
                value={title.start}
                check={fromCheck(title.end)}
                onCommit={(start) => set(title.id, { start })}
              />
              <TimeField
                label="To"
                value={title.end}
                check={toCheck(title.start, duration)}
                onCommit={(end) => set(title.id, { end: Math.min(end, duration) })}
              />
            </div>
          </div>
        );
      })}
    </PanelSection>
    <CaptionsSection {...props} />
    </>
  );
}
