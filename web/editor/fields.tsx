// The panel's small controls: a time typed in seconds, a percent slider, and a section heading.

import { useEffect, useId, useRef, useState, type ReactNode } from "react";

import { formatDurationTenths } from "../data/format";
import { Input } from "../ui/input";
import { Slider } from "../ui/slider";

// Typed decimals are not exact in binary (2.345 × 100 is 234.49999999999997): a hair is added so that
// a typed half rounds up as it reads.
const roundTo = (value: number, decimals: number) => Math.round(value * 10 ** decimals + 1e-7) / 10 ** decimals;

// The number a typed time stands for, rounded to a tenth (caption times to a hundredth), or the
// refusal to show under the field.
export function readTime(text: string, decimals = 1): { value: number } | { error: string } {
  const trimmed = text.trim();
  const value = Number(trimmed);
  if (trimmed === "" || !Number.isFinite(value)) return { error: "Enter a number of seconds." };
  return { value: roundTo(value, decimals) };
}

// The "From" and "To" of a timed element that shows for at least 0.2 s. Typed tenths are compared with
// a hair to spare: 3.3 − 0.2 is 3.0999999999999996 in binary, which must not refuse a typed 3.1.
const hair = 1e-6;
export const fromCheck = (end: number) => (value: number) =>
  value < 0 ? "Can't be negative." : value > end - 0.2 + hair ? "Must be before “To”." : null;
export const toCheck = (start: number, last: number) => (value: number) =>
  value < start + 0.2 - hair ? "Show it for at least 0.2 s." : value > Math.round(last * 10) / 10 + hair ? "Past the end." : null;

export function TimeField({
  label,
  value,
  decimals = 1,
  check,
  onCommit,
}: {
  label: string;
  value: number;
  decimals?: number;
  check: (value: number) => string | null;
  onCommit: (value: number) => void;
}) {
  const id = useId();
  const [text, setText] = useState(value.toFixed(decimals));
  const [error, setError] = useState<string | null>(null);
  const focused = useRef(false);
  useEffect(() => {
    if (!focused.current) setText(value.toFixed(decimals));
  }, [value, decimals]);

  // Reads the text the field holds as the key or the blur arrives.
  const commit = (typed: string) => {
    const read = readTime(typed, decimals);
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
    setText(read.value.toFixed(decimals));
    if (read.value !== roundTo(value, decimals)) onCommit(read.value);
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
          onBlur={(event) => {
            focused.current = false;
            commit(event.currentTarget.value);
          }}
          onChange={(event) => setText(event.target.value)}
          onKeyDown={(event) => {
            if (event.key === "Enter") commit(event.currentTarget.value);
            if (event.key === "Escape") {
              setText(value.toFixed(decimals));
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

// A slider value rounded to its step, without the binary remainder (0.1 × 3 is 0.30000000000000004).
export const toStep = (value: number, step: number) => Number((Math.round(value / step) * step).toFixed(6));

// A labelled slider with its value as text: `preview` per step, `commit` on release.
export function ValueSlider({
  label,
  value,
  text,
  min = 0,
  max,
  step,
  disabled,
  onPreview,
  onCommit,
}: {
  label: string;
  value: number;
  text: string;
  min?: number;
  max: number;
  step: number;
  disabled?: boolean;
  onPreview: (value: number) => void;
  onCommit: () => void;
}) {
  return (
    <div className="flex flex-col gap-1">
      <div className="flex justify-between text-[11.5px] text-muted-foreground">
        <span>{label}</span>
        <span className="tabular-nums">{text}</span>
      </div>
      <Slider
        thumbLabel={label}
        disabled={disabled}
        min={min}
        max={max}
        step={step}
        value={[Math.min(max, Math.max(min, value))]}
        onValueChange={([next]) => onPreview(toStep(next ?? min, step))}
        onValueCommit={onCommit}
      />
    </div>
  );
}

export function PercentSlider({
  label,
  value,
  min = 0,
  max = 100,
  step = 1,
  onPreview,
  onCommit,
  disabled,
}: {
  label: string;
  value: number;
  min?: number;
  max?: number;
  step?: number;
  disabled?: boolean;
  onPreview: (value: number) => void;
  onCommit: () => void;
}) {
  const percent = Math.min(max, Math.round(value * 100));
  return (
    <ValueSlider
      label={label}
      value={percent}
      text={`${percent}%`}
      min={min}
      max={max}
      step={step}
      disabled={disabled}
      onPreview={(next) => onPreview(next / 100)}
      onCommit={onCommit}
    />
  );
}

// Seconds as the panels show them: one decimal and " s", or a word of its own at 0.
export const secondsText = (value: number, zero: string) => (value > 0 ? `${value.toFixed(1)} s` : zero);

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
