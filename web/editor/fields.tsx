// The panel's small controls: a time typed in seconds, a percent slider, and a section heading.

import { useEffect, useId, useRef, useState, type ReactNode } from "react";

import { formatDurationTenths } from "../data/format";
import { Input } from "../ui/input";
import { Slider } from "../ui/slider";
import { round1 } from "./time_map";

// The number a typed time stands for, rounded to a tenth, or the refusal to show under the field.
export function readTime(text: string): { value: number } | { error: string } {
  const trimmed = text.trim();
  const value = Number(trimmed);
  if (trimmed === "" || !Number.isFinite(value)) return { error: "Enter a number of seconds." };
  return { value: round1(value) };
}

export function TimeField({
  label,
  value,
  check,
  onCommit,
}: {
  label: string;
  value: number;
  check: (value: number) => string | null;
  onCommit: (value: number) => void;
}) {
  const id = useId();
  const [text, setText] = useState(value.toFixed(1));
  const [error, setError] = useState<string | null>(null);
  const focused = useRef(false);
  useEffect(() => {
    if (!focused.current) setText(value.toFixed(1));
  }, [value]);

  const commit = () => {
    const read = readTime(text);
    if ("error" in read) {
      setError(read.error);
      return;
    }
    const refusal = check(read.value);
    if (refusal) {
      setError(refusal);
      return;
    }
    setError(null);
    setText(read.value.toFixed(1));
    if (read.value !== round1(value)) onCommit(read.value);
  };

  return (
    <div className="flex min-w-0 flex-1 flex-col gap-1">
      <label htmlFor={id} className="flex items-center justify-between text-[11.5px] text-muted-foreground">
        <span>{label}</span>
        <span className="tabular-nums">{formatDurationTenths(value)}</span>
      </label>
      <div className="relative">
        <Input
          id={id}
          inputMode="decimal"
          value={text}
          aria-invalid={error !== null}
          aria-describedby={error ? `${id}-error` : undefined}
          onFocus={() => (focused.current = true)}
          onBlur={() => {
            focused.current = false;
            commit();
          }}
          onChange={(event) => setText(event.target.value)}
          onKeyDown={(event) => {
            if (event.key === "Enter") commit();
            if (event.key === "Escape") {
              setText(value.toFixed(1));
              setError(null);
            }
          }}
          className="h-7 pr-6 text-[12px]"
        />
        <span className="pointer-events-none absolute top-1/2 right-2 -translate-y-1/2 text-[11px] text-muted-foreground">s</span>
      </div>
      {error && (
        <p id={`${id}-error`} className="text-[11px] text-danger">
          {error}
        </p>
      )}
    </div>
  );
}

export function PercentSlider({
  label,
  value,
  max = 100,
  step = 1,
  onPreview,
  onCommit,
  disabled,
}: {
  label: string;
  value: number;
  max?: number;
  step?: number;
  disabled?: boolean;
  onPreview: (value: number) => void;
  onCommit: () => void;
}) {
  const percent = Math.min(max, Math.round(value * 100));
  return (
    <div className="flex flex-col gap-1">
      <div className="flex justify-between text-[11.5px] text-muted-foreground">
        <span>{label}</span>
        <span className="tabular-nums">{percent}%</span>
      </div>
      <Slider
        thumbLabel={label}
        disabled={disabled}
        min={0}
        max={max}
        step={step}
        value={[percent]}
        onValueChange={([next]) => onPreview((next ?? 0) / 100)}
        onValueCommit={onCommit}
      />
    </div>
  );
}

export function PanelSection({ title, action, children }: { title: string; action?: ReactNode; children?: ReactNode }) {
  return (
    <section className="flex flex-col gap-2 border-b border-border/60 px-3 py-3 last:border-b-0">
      <div className="flex items-center justify-between">
        <h3 className="text-[12px] font-semibold">{title}</h3>
        {action}
      </div>
      {children}
    </section>
  );
}

export const Hint = ({ children }: { children?: ReactNode }) => (
  <p className="text-[11.5px] leading-snug text-muted-foreground">{children}</p>
);
