// The backdrop drawn around a screenshot when it is copied or saved as a copy: on or off, its
// background, padding, corners and shadow.

import { Frame } from "lucide-react";
import { useEffect, useRef, useState } from "react";

import { backgroundCss } from "../editor/stage";
import { Button } from "../ui/button";
import { cn } from "../ui/cn";
import { Popover, PopoverContent, PopoverTrigger } from "../ui/popover";
import { Slider } from "../ui/slider";
import { Switch } from "../ui/switch";
import { backdropPresets, backdropPresetValue, defaultBackdrop, type ScreenshotBackdrop } from "./annotation_document";

const solidSwatches = [
  { name: "White", color: "#ffffff" },
  { name: "Paper", color: "#f7f7f5" },
  { name: "Graphite", color: "#141417" },
  { name: "Blue", color: "#0a84ff" },
];

export function BackdropPopover({
  backdrop,
  onPreview,
  onCommit,
}: {
  backdrop: ScreenshotBackdrop | null;
  onPreview: (backdrop: ScreenshotBackdrop | null) => void;
  onCommit: (backdrop: ScreenshotBackdrop | null) => void;
}) {
  const remembered = useRef<ScreenshotBackdrop>(backdrop ?? defaultBackdrop);
  useEffect(() => {
    if (backdrop) remembered.current = backdrop;
  }, [backdrop]);
  const [picked, setPicked] = useState<string | null>(null);
  const on = backdrop !== null;
  const current = backdrop ?? remembered.current;
  const background = current.background;

  const slider = (label: string, key: "padding" | "radius" | "shadow", max: number) => {
    const percent = Math.round(current[key] * 100);
    return (
      <div className="flex flex-col gap-1">
        <div className="flex justify-between text-[11.5px] text-muted-foreground">
          <span>{label}</span>
          <span className="tabular-nums">{percent}%</span>
        </div>
        <Slider
          thumbLabel={label}
          min={0}
          max={max}
          step={1}
          disabled={!on}
          value={[Math.min(max, percent)]}
          onValueChange={([value]) => onPreview({ ...current, [key]: (value ?? 0) / 100 })}
          onValueCommit={([value]) => onCommit({ ...current, [key]: (value ?? 0) / 100 })}
        />
      </div>
    );
  };

  return (
    <Popover>
      <PopoverTrigger asChild>
        <Button size="sm" variant={on ? "secondary" : "ghost"} aria-pressed={on}>
          <Frame aria-hidden />
          Backdrop
        </Button>
      </PopoverTrigger>
      <PopoverContent align="end" className="w-[300px] p-3">
        <div className="flex items-center justify-between">
          <h3 className="text-[13px] font-semibold">Backdrop</h3>
          <Switch aria-label="Backdrop" checked={on} onCheckedChange={(value) => onCommit(value ? remembered.current : null)} />
        </div>
        <p className="mt-1 text-[11.5px] text-muted-foreground">
          {on
            ? "Drawn around the picture when you copy it or save a copy. Your screenshot itself isn't changed."
            : "Put the screenshot on a coloured background, ready to share."}
        </p>
        <div className={cn("mt-3 flex flex-col gap-3", !on && "pointer-events-none opacity-45")} aria-disabled={!on}>
          <div role="group" aria-label="Gradient" className="grid grid-cols-6 gap-1.5">
            {backdropPresets.map((preset) => (
              <button
                key={preset.value}
                type="button"
                aria-label={preset.label}
                title={preset.label}
                aria-pressed={backdropPresetValue(background) === preset.value}
                disabled={!on}
                onClick={() => onCommit({ ...current, background: preset.background })}
                className={cn("h-8 rounded-md border border-border", backdropPresetValue(background) === preset.value && "outline-2 outline-ring")}
                style={{ background: backgroundCss(preset.background) }}
              />
            ))}
          </div>
          <div className="flex items-center gap-2 text-[12px]">
            <span>Colour</span>
            <div role="group" aria-label="Solid colour" className="flex gap-1.5">
              {solidSwatches.map((swatch) => {
                const pressed = background.kind === "solid" && background.color === swatch.color;
                return (
                  <button
                    key={swatch.color}
                    type="button"
                    aria-label={swatch.name}
                    title={swatch.name}
                    aria-pressed={pressed}
                    disabled={!on}
                    onClick={() => onCommit({ ...current, background: { kind: "solid", color: swatch.color } })}
                    className={cn("size-6 rounded-md border border-border", pressed && "outline-2 outline-ring")}
                    style={{ background: swatch.color }}
                  />
                );
              })}
            </div>
            <input
              type="color"
              aria-label="Pick a colour"
              disabled={!on}
              value={background.kind === "solid" ? background.color.toLowerCase() : "#0070ab"}
              onChange={(event) => {
                setPicked(event.target.value);
                onPreview({ ...current, background: { kind: "solid", color: event.target.value } });
              }}
              onBlur={() => {
                if (picked) onCommit({ ...current, background: { kind: "solid", color: picked } });
                setPicked(null);
              }}
              className="ml-auto size-7 cursor-pointer rounded border-0 bg-transparent"
            />
          </div>
          {slider("Padding", "padding", 25)}
          {slider("Corners", "radius", 25)}
          {slider("Shadow", "shadow", 100)}
        </div>
      </PopoverContent>
    </Popover>
  );
}
