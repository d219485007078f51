// The recording effects (cursor highlight, click ripples, magnifier, keystroke labels) and the
// teleprompter's script editor.

import { Eye, EyeOff, Keyboard, MousePointer2, MousePointerClick, Pencil, Search } from "lucide-react";
import { useEffect, useRef, useState, type ReactNode } from "react";

import { PermissionButton, PermissionStatusBadge } from "../app/home/permission_controls";
import { useSettings } from "../data/settings";
import type { PermissionStatus } from "../data/types";
import { ShortcutKeys } from "../settings/shortcut_keys";
import { SegmentedControl } from "../ui/segmented_control";
import { Select } from "../ui/select";
import { Skeleton } from "../ui/skeleton";
import { Slider } from "../ui/slider";
import { Switch } from "../ui/switch";
import type { EffectsConfig } from "./recording_config";
import { countWords, createScriptSaver, formatReadingTime, readingSeconds, scriptLimit, wordCountText } from "./script";

function EffectRow({
  icon: Icon,
  label,
  hint,
  checked,
  onChange,
  children,
}: {
  icon: typeof Eye;
  label: string;
  hint: ReactNode;
  checked?: boolean;
  onChange?: (checked: boolean) => void;
  children?: ReactNode;
}) {
  const id = `effect-${label.replace(/\W+/g, "-").toLowerCase()}`;
  return (
    <div className="py-3">
      <div className="flex items-center gap-2.5">
        <Icon className="size-4 shrink-0 text-muted-foreground" aria-hidden />
        <label htmlFor={id} className="flex-1 text-[13px] font-medium">
          {label}
        </label>
        {onChange && <Switch id={id} checked={checked} onCheckedChange={onChange} aria-describedby={`${id}-hint`} />}
      </div>
      <p id={`${id}-hint`} className="mt-1 pl-[26px] text-[12px] text-muted-foreground">
        {hint}
      </p>
      {children && <div className="mt-2 pl-[26px]">{children}</div>}
    </div>
  );
}

const zoomOptions = [1.5, 2, 2.5, 3].map((value) => ({ value: String(value), label: `${value}×` }));

export function EffectsPanel({
  value,
  onChange,
  inputMonitoring,
  drawingShortcut,
  show = "all",
}: {
  value: EffectsConfig;
  onChange: (change: Partial<EffectsConfig>) => void;
  inputMonitoring: PermissionStatus | undefined;
  drawingShortcut?: string;
  show?: "all" | "cursor" | "keystrokes";
}) {
  const cursor = show !== "keystrokes";
  const keys = show !== "cursor";
  return (
    <div className="divide-y">
      {cursor && (
        <>
          <EffectRow
            icon={MousePointer2}
            label="Cursor highlight"
            hint="A soft yellow halo follows the pointer so viewers never lose it."
            checked={value.cursor_highlight}
            onChange={(cursor_highlight) => onChange({ cursor_highlight })}
          />
          <EffectRow
            icon={MousePointerClick}
            label="Click effects"
            hint="A ripple appears wherever you click."
            checked={value.click_effects}
            onChange={(click_effects) => onChange({ click_effects })}
          />
          <EffectRow
            icon={Search}
            label="Cursor magnifier"
            hint="A round lens enlarges the area around the pointer — handy for small text."
            checked={value.magnifier}
            onChange={(magnifier) => onChange({ magnifier })}
          >
            {value.magnifier && (
              <Select
                aria-label="Magnifier zoom"
                value={String(value.magnifier_zoom)}
                options={zoomOptions}
                onValueChange={(zoom) => onChange({ magnifier_zoom: Number(zoom) })}
              />
            )}
          </EffectRow>
        </>
      )}
      {keys && (
        <EffectRow
          icon={Keyboard}
          label="Keystroke display"
          hint={
            value.keystrokes_all_keys
              ? "Shows every key you press, including typed words. What was typed is saved with the recording so you can hide it later."
              : "Shows shortcuts like Ctrl+Shift+K and keys like Enter — never the words you type. The labels are saved so you can hide them later."
          }
          checked={value.keystrokes}
          onChange={(keystrokes) => onChange({ keystrokes })}
        >
          {value.keystrokes && (
            <div className="flex flex-col gap-2">
              <label className="flex items-center gap-2 text-[12.5px]">
                <Switch
                  size="sm"
                  checked={value.keystrokes_all_keys}
                  onCheckedChange={(keystrokes_all_keys) => onChange({ keystrokes_all_keys })}
                />
                Show all typing
              </label>
              {inputMonitoring && inputMonitoring !== "granted" && (
                <div className="flex flex-wrap items-center gap-2 rounded-lg bg-warning-soft px-2.5 py-2 text-[12px]">
                  <span className="flex-1">Needs the X server's XInput extension (an X11 session). Without it, recordings start without key labels.</span>
                  <PermissionStatusBadge status={inputMonitoring} />
                  <PermissionButton kind="input_monitoring" status={inputMonitoring} />
                </div>
              )}
            </div>
          )}
        </EffectRow>
      )}
      {cursor && (
        <EffectRow
          icon={Pencil}
          label="Draw on screen"
          hint={
            <>
              While recording, press the pencil on the capture dock
              {drawingShortcut ? (
                <>
                  {" or "}
                  {/* The full stop stays with the keys, never at the start of a line of its own. */}
                  <span className="whitespace-nowrap">
                    <ShortcutKeys value={drawingShortcut} />.
                  </span>
                </>
              ) : (
                "."
              )}{" "}
              Strokes appear in the video; Esc finishes and clears them.
            </>
          }
        />
      )}
    </div>
  );
}

export function SettingSlider({
  label,
  value,
  unit,
  min,
  max,
  step,
  onCommit,
}: {
  label: string;
  value: number;
  unit: string;
  min: number;
  max: number;
  step: number;
  onCommit: (value: number) => void;
}) {
  const [dragged, setDragged] = useState<number | null>(null);
  const shown = dragged ?? value;
  return (
    <div className="py-2">
      <div className="mb-1.5 flex items-center justify-between text-[12.5px]">
        <span className="font-medium">{label}</span>
        <span className="tabular text-muted-foreground">
          {shown} {unit}
        </span>
      </div>
      <Slider
        thumbLabel={label}
        min={min}
        max={max}
        step={step}
        value={[shown]}
        onValueChange={([next]) => setDragged(next ?? value)}
        onValueCommit={([next]) => {
          setDragged(null);
          if (next !== undefined) onCommit(next);
        }}
      />
    </div>
  );
}

export function ScriptEditor() {
  const { settings, patch } = useSettings();
  const teleprompter = settings?.teleprompter;
  const [typed, setTyped] = useState<string | null>(null);
  const patchRef = useRef(patch);
  patchRef.current = patch;
  const [saver] = useState(() =>
    createScriptSaver((script) => {
      patchRef.current("teleprompter", { script });
      setTyped(null);
    }),
  );

  // A save still waiting when the editor goes away or the window is hidden is made at once.
  useEffect(() => {
    const onHide = () => {
      if (document.visibilityState === "hidden") saver.flush();
    };
    document.addEventListener("visibilitychange", onHide);
    window.addEventListener("pagehide", saver.flush);
    return () => {
      document.removeEventListener("visibilitychange", onHide);
      window.removeEventListener("pagehide", saver.flush);
      saver.flush();
    };
  }, [saver]);

  if (!teleprompter) return <Skeleton className="h-40" />;

  const text = typed ?? teleprompter.script ?? "";
  const tooLong = text.length > scriptLimit;
  const words = countWords(text);
  const mode = teleprompter.mode ?? "auto";
  const wpm = teleprompter.words_per_minute ?? 140;

  const onType = (next: string) => {
    setTyped(next);
    saver.type(next);
  };

  return (
    <div className="flex flex-col gap-3">
      <div className="flex items-center gap-2">
        <label htmlFor="teleprompter-enabled" className="flex-1 text-[13px] font-medium">
          Show while recording
        </label>
        <Switch
          id="teleprompter-enabled"
          checked={teleprompter.enabled ?? false}
          onCheckedChange={(enabled) => patch("teleprompter", { enabled })}
        />
      </div>
      <p className="-mt-2 flex items-center gap-1.5 text-[12px] text-muted-foreground">
        <EyeOff className="size-3.5" aria-hidden /> Never recorded — it stays out of every capture and export.
      </p>
      <div>
        <label htmlFor="teleprompter-script" className="sr-only">
          Script
        </label>
        <textarea
          id="teleprompter-script"
          rows={8}
          spellCheck
          placeholder="Paste or type what you want to say."
          aria-invalid={tooLong || undefined}
          value={text}
          onChange={(event) => onType(event.target.value)}
          onBlur={saver.flush}
          className="w-full resize-y rounded-lg border border-input bg-card px-2.5 py-2 text-[13px] focus-visible:border-primary focus-visible:ring-2 focus-visible:ring-ring focus-visible:outline-none aria-[invalid=true]:border-danger"
        />
        <div className="mt-1 flex items-center justify-between text-[12px] text-muted-foreground">
          <span className="tabular">{wordCountText(words)}</span>
          <span>
            {mode === "auto" ? `About ${formatReadingTime(readingSeconds(words, wpm))}` : "Scroll it yourself"}
          </span>
        </div>
        {tooLong && (
          <p role="alert" className="mt-1 text-[12px] text-danger">
            A script can be up to 50,000 characters. Shorten it to save.
          </p>
        )}
      </div>
      <div className="flex items-center justify-between gap-3">
        <span className="text-[12.5px] font-medium">Scrolling</span>
        <SegmentedControl
          size="sm"
          aria-label="Scrolling"
          value={mode}
          onValueChange={(next) => patch("teleprompter", { mode: next as "auto" | "manual" })}
          options={[
            { value: "auto", label: "Auto" },
            { value: "manual", label: "Manual" },
          ]}
        />
      </div>
      {mode === "auto" ? (
        <SettingSlider
          label="Speed"
          unit="wpm"
          min={60}
          max={300}
          step={10}
          value={wpm}
          onCommit={(words_per_minute) => patch("teleprompter", { words_per_minute })}
        />
      ) : (
        <p className="text-[12px] text-muted-foreground">Use ↑ ↓ or the scroll wheel over the script while you record.</p>
      )}
      <SettingSlider
        label="Text size"
        unit="pt"
        min={16}
        max={96}
        step={2}
        value={teleprompter.font_size ?? 32}
        onCommit={(font_size) => patch("teleprompter", { font_size })}
      />
      <div>
        <div className="flex items-center gap-2">
          <label htmlFor="teleprompter-mirror" className="flex-1 text-[13px] font-medium">
            Mirror
          </label>
          <Switch
            id="teleprompter-mirror"
            checked={teleprompter.mirror ?? false}
            onCheckedChange={(mirror) => patch("teleprompter", { mirror })}
          />
        </div>
        <p className="text-[12px] text-muted-foreground">For a teleprompter glass that reflects the screen.</p>
      </div>
      <p className="flex items-start gap-1.5 border-t pt-3 text-[12px] text-muted-foreground">
        <Eye className="mt-0.5 size-3.5 shrink-0" aria-hidden />
        The script opens at the top of the screen, next to the camera, and pauses when the recording pauses. Drag it
        anywhere; it remembers where you put it.
      </p>
    </div>
  );
}
