// The rows every settings section is made of: cards, labelled rows, switches, lists and text fields
// that keep their own draft until it is committed.

import { useEffect, useId, useRef, useState, type ComponentProps, type ReactNode } from "react";

import type { SettingsChange } from "../data/settings_write";
import type { Settings } from "../data/types";
import { cn } from "../ui/cn";
import { Input } from "../ui/input";
import { Select, type SelectOption } from "../ui/select";
import { Switch } from "../ui/switch";

export function SettingsCard({
  title,
  description,
  footer,
  children,
}: {
  title?: string;
  description?: ReactNode;
  footer?: ReactNode;
  children?: ReactNode;
}) {
  return (
    <section className="flex flex-col gap-1.5">
      {title && <h2 className="text-[13px] font-semibold">{title}</h2>}
      {description && <p className="text-[12px] text-muted-foreground">{description}</p>}
      <div className="card-surface divide-y divide-border/70 [&>*]:pl-4">{children}</div>
      {footer && <p className="text-[11.5px] text-muted-foreground">{footer}</p>}
    </section>
  );
}

export function SettingRow({
  label,
  description,
  htmlFor,
  control,
  disabled,
  content,
}: {
  label: ReactNode;
  description?: ReactNode;
  htmlFor?: string;
  control?: ReactNode;
  disabled?: boolean;
  content?: ReactNode;
}) {
  return (
    <div className={cn("py-3 pr-4", disabled && "opacity-55")}>
      <div className="flex items-center justify-between gap-4">
        <div className="min-w-0">
          {htmlFor ? (
            <label htmlFor={htmlFor} className="text-[13px] font-medium">
              {label}
            </label>
          ) : (
            <div className="text-[13px] font-medium">{label}</div>
          )}
          {description && <div className="mt-0.5 text-[12px] text-muted-foreground">{description}</div>}
        </div>
        {control && <div className="shrink-0">{control}</div>}
      </div>
      {content && <div className="mt-2">{content}</div>}
    </div>
  );
}

export function ToggleRow({
  label,
  description,
  checked,
  onCheckedChange,
  disabled,
  content,
}: {
  label: string;
  description?: ReactNode;
  checked: boolean;
  onCheckedChange: (checked: boolean) => void;
  disabled?: boolean;
  content?: ReactNode;
}) {
  const id = useId();
  return (
    <SettingRow
      label={label}
      description={description}
      htmlFor={id}
      disabled={disabled}
      content={content}
      control={<Switch id={id} checked={checked} disabled={disabled} onCheckedChange={onCheckedChange} />}
    />
  );
}

export function SelectRow({
  label,
  description,
  value,
  onValueChange,
  options,
  disabled,
  content,
}: {
  label: string;
  description?: ReactNode;
  value: string;
  onValueChange: (value: string) => void;
  options: SelectOption[];
  disabled?: boolean;
  content?: ReactNode;
}) {
  const id = useId();
  return (
    <SettingRow
      label={label}
      description={description}
      htmlFor={id}
      disabled={disabled}
      content={content}
      control={
        <Select id={id} aria-label={label} className="min-w-[170px]" value={value} options={options} disabled={disabled} onValueChange={onValueChange} />
      }
    />
  );
}

export function CommitField({
  value,
  validate,
  onCommit,
  onDraftChange,
  className,
  ...rest
}: {
  value: string;
  validate: (draft: string) => string | null;
  onCommit: (draft: string) => void;
  onDraftChange?: (draft: string) => void;
} & Omit<ComponentProps<"input">, "value" | "onChange">) {
  const errorId = useId();
  const [draft, setDraft] = useState(value);
  // While the field has the focus: the value it was given then, and whether the user typed since.
  const focus = useRef<{ value: string; typed: boolean } | null>(null);
  useEffect(() => {
    // Only an outside change of the value resets the draft, and never under the user's typing: a
    // settings answer that lands then would otherwise take back what was typed since.
    if (focus.current) return;
    setDraft(value);
    onDraftChange?.(value);
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [value]);
  const error = validate(draft);
  const change = (next: string) => {
    setDraft(next);
    onDraftChange?.(next);
  };
  // Commits the text the field holds as the key or the blur arrives.
  const commit = (text: string) => {
    if (validate(text) === null && text !== value) onCommit(text);
  };
  return (
    <div className="flex flex-col items-end gap-1">
      <Input
        {...rest}
        value={draft}
        aria-invalid={error !== null}
        aria-describedby={error ? errorId : undefined}
        className={cn("h-8 text-[12.5px]", className)}
        onChange={(event) => {
          if (focus.current) focus.current.typed = true;
          change(event.target.value);
        }}
        onFocus={(event) => {
          focus.current = { value, typed: false };
          rest.onFocus?.(event);
        }}
        onBlur={(event) => {
          const ended = focus.current;
          focus.current = null;
          if (ended?.typed !== false) commit(event.currentTarget.value);
          // Nothing typed: a value that changed meanwhile is shown, and never written back over.
          else if (ended.value !== value) change(value);
          rest.onBlur?.(event);
        }}
        onKeyDown={(event) => {
          if (event.key === "Enter") commit(event.currentTarget.value);
          if (event.key === "Escape") change(value);
        }}
      />
      {error && (
        <p id={errorId} role="alert" className="max-w-[260px] text-right text-[11.5px] text-danger">
          {error}
        </p>
      )}
    </div>
  );
}

export interface SectionProps {
  settings: Settings;
  patch: <K extends keyof Settings>(section: K, changes: Partial<Settings[K]>) => void;
  update: (change: SettingsChange) => void;
}
