// The Shortcuts section: the global shortcuts, each recorded from a key press while the host's own
// shortcuts are suspended, with warnings for a combination used twice or already taken.

import { AlertTriangle, X } from "lucide-react";
import { useEffect, useRef, useState, type KeyboardEvent } from "react";

import { api } from "../data/commands";
import { notice } from "../data/notices";
import { Button } from "../ui/button";
import { cn } from "../ui/cn";
import { Keycap } from "../ui/keycap";
import {
  acceleratorFromKeyEvent,
  modifierKeyCodes,
  modifiersHeld,
  reservedShortcutFor,
  sameAccelerator,
  screenshotShortcutDescription,
  shortcutActions,
} from "./accelerators";
import { SettingRow, SettingsCard, ToggleRow, type SectionProps } from "./settings_rows";
import { ShortcutKeys, shortcutSymbols } from "./shortcut_keys";

// Resuming the host's shortcuts matters more than suspending them: a failed resume is tried once
// more, then the user is told the shortcuts are paused.
export async function setSuspended(suspended: boolean, call = api.setGlobalShortcutsSuspended): Promise<boolean> {
  try {
    await call(suspended);
    return true;
  } catch {
    if (suspended) return false;
  }
  try {
    await call(false);
    return true;
  } catch {
    notice.warning("Global shortcuts are paused", {
      description: "They couldn't be switched back on. Restart kovane capture to use them again.",
    });
    return false;
  }
}

function ShortcutRecorder({
  label,
  value,
  disabled,
  onChange,
}: {
  label: string;
  value: string;
  disabled: boolean;
  onChange: (accelerator: string) => void;
}) {
  const [listening, setListening] = useState(false);
  const [held, setHeld] = useState<string[]>([]);
  const [error, setError] = useState<string | null>(null);
  const listeningRef = useRef(false);

  const start = () => {
    if (disabled || listening) return;
    setError(null);
    setHeld([]);
    setListening(true);
    listeningRef.current = true;
    void setSuspended(true);
  };
  const stop = () => {
    if (!listeningRef.current) return;
    listeningRef.current = false;
    setListening(false);
    setHeld([]);
    void setSuspended(false);
  };
  useEffect(() => () => stop(), []);

  const onKeyDown = (event: KeyboardEvent<HTMLButtonElement>) => {
    if (!listening) return;
    event.preventDefault();
    event.stopPropagation();
    const anyModifier = event.ctrlKey || event.metaKey || event.altKey || event.shiftKey;
    if (event.key === "Escape") {
      setError(null);
      stop();
    } else if ((event.key === "Backspace" || event.key === "Delete") && !anyModifier) {
      setError(null);
      onChange("");
      stop();
    } else if (modifierKeyCodes.has(event.code) || ["Meta", "Control", "Alt", "Shift", "Super", "OS"].includes(event.key)) {
      setHeld(modifiersHeld(event));
    } else {
      const result = acceleratorFromKeyEvent(event);
      if (!result.ok) {
        setError(result.error);
        setHeld([]);
        return;
      }
      setError(null);
      onChange(result.accelerator);
      stop();
    }
  };

  return (
    <div className="flex flex-col items-end gap-1">
      <div className="flex items-center gap-1">
        <button
          type="button"
          disabled={disabled}
          aria-label={
            listening
              ? `Recording shortcut for ${label}. Press a key combination, Escape to cancel, Backspace to clear.`
              : `${label} shortcut: ${value || "none"}. Record Shortcut`
          }
          onClick={start}
          onKeyDown={onKeyDown}
          onKeyUp={(event) => {
            if (!listening) return;
            event.preventDefault();
            setHeld(modifiersHeld(event));
          }}
          onBlur={stop}
          className={cn(
            "flex h-8 min-w-[148px] items-center justify-center gap-1 rounded-lg border border-border bg-card px-2 text-[12px] disabled:opacity-50",
            listening && "border-primary ring-2 ring-primary/40",
          )}
        >
          {listening ? (
            held.length > 0 ? (
              <>
                {shortcutSymbols(held.join("+")).map((symbol) => (
                  <Keycap key={symbol}>{symbol}</Keycap>
                ))}
                <span className="animate-pulse">…</span>
              </>
            ) : (
              <span className="animate-pulse text-primary">Type Shortcut…</span>
            )
          ) : value ? (
            <ShortcutKeys value={value} />
          ) : (
            <span className="text-muted-foreground">Record Shortcut</span>
          )}
        </button>
        <Button
          size="icon-sm"
          variant="ghost"
          aria-label={`Clear ${label} shortcut`}
          disabled={disabled || value === "" || listening}
          onClick={() => {
            setError(null);
            onChange("");
          }}
        >
          <X aria-hidden />
        </Button>
      </div>
      {listening && (
        <p className="text-[11px] text-muted-foreground">
          <Keycap>Esc</Keycap> to cancel · <Keycap>Backspace</Keycap> to clear
        </p>
      )}
      {error && (
        <p role="alert" className="max-w-[260px] text-right text-[11.5px] text-danger">
          {error}
        </p>
      )}
    </div>
  );
}

export function ShortcutSettingsSection({ settings, patch }: SectionProps) {
  const shortcuts = settings.shortcuts as Record<string, unknown>;
  const enabled = shortcuts.enabled !== false;
  const valueOf = (key: string) => (typeof shortcuts[key] === "string" ? (shortcuts[key] as string) : "");
  return (
    <>
      <SettingsCard title="Global Shortcuts">
        <ToggleRow
          label="Enable global shortcuts"
          description="Shortcuts work even when kovane capture isn't the active app."
          checked={enabled}
          onCheckedChange={(value) => patch("shortcuts", { enabled: value })}
        />
      </SettingsCard>
      <SettingsCard title="Actions" footer="Click a shortcut, then press the new key combination. Press Esc to cancel or Backspace to remove it.">
        {shortcutActions.map((action) => {
          const value = valueOf(action.key);
          const twin = shortcutActions.find((other) => other.key !== action.key && sameAccelerator(valueOf(other.key), value));
          const reserved = reservedShortcutFor(value);
          const warnings = [
            ...(twin ? [`Also assigned to “${twin.label}”.`] : []),
            ...(reserved ? [`May conflict with ${reserved}.`] : []),
          ];
          return (
            <SettingRow
              key={action.key}
              label={action.label}
              description={
                action.key === "screenshot" ? screenshotShortcutDescription(settings.screenshots.ask_area_first === true) : action.description
              }
              disabled={!enabled}
              control={
                <ShortcutRecorder
                  label={action.label}
                  value={value}
                  disabled={!enabled}
                  onChange={(accelerator) => patch("shortcuts", { [action.key]: accelerator })}
                />
              }
              content={
                <div role="status" className="flex flex-col gap-0.5">
                  {warnings.map((warning) => (
                    <p key={warning} className="flex items-center gap-1 text-[11.5px] text-warning">
                      <AlertTriangle className="size-3.5" aria-hidden />
                      {warning}
                    </p>
                  ))}
                </div>
              }
            />
          );
        })}
      </SettingsCard>
    </>
  );
}
