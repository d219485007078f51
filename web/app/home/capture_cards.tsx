import { AppWindow, Camera, LoaderCircle, Monitor, SquareDashed, type LucideIcon } from "lucide-react";
import type { ReactNode } from "react";
import { Link } from "react-router";

import { useSettingsQuery } from "../../data/queries";
import type { Settings } from "../../data/types";
import { useQuickCapture } from "../../recorder/quick_capture";
import { shortcutSymbols, ShortcutKeys } from "../../settings/shortcut_keys";
import { Card } from "../../ui/card";
import { cn } from "../../ui/cn";

export function screenCardDescription(settings: Settings | undefined): string {
  if (!settings) return "The display you're working on";
  return settings.recording.system_audio || settings.recording.microphone
    ? "The display you're working on, with audio"
    : "The display you're working on — audio is off";
}

function CaptureRow({
  icon: Icon,
  title,
  description,
  accelerator,
  to,
  onClick,
  pending = false,
}: {
  icon: LucideIcon;
  title: string;
  description: string;
  accelerator?: string;
  to?: string;
  onClick?: () => void;
  pending?: boolean;
}) {
  const body: ReactNode = (
    <>
      <span className="flex size-8 shrink-0 items-center justify-center rounded-lg border bg-card">
        {pending ? <LoaderCircle className="size-4 animate-spin" aria-hidden /> : <Icon className="size-4" aria-hidden />}
      </span>
      <span className="min-w-0 flex-1 text-left">
        <span className="block text-[13px] font-medium">{title}</span>
        <span className="block truncate text-[12px] text-muted-foreground">{description}</span>
      </span>
      {accelerator && <ShortcutKeys value={accelerator} />}
    </>
  );
  const classes = "flex min-h-11 w-full items-center gap-3 rounded-lg px-3 py-2 hover:bg-hover disabled:opacity-60";
  if (to) {
    return (
      <Link to={to} className={classes}>
        {body}
      </Link>
    );
  }
  return (
    <button type="button" className={classes} onClick={onClick} disabled={pending} aria-busy={pending || undefined}>
      {body}
    </button>
  );
}

export function CaptureCards() {
  const { data: settings } = useSettingsQuery();
  const { captureActiveDisplay, captureArea, pending } = useQuickCapture();
  // The card does what its shortcut does: with "Ask for the area first" on, both start with an area.
  const areaFirst = settings?.screenshots.ask_area_first === true;
  const shortcuts = settings?.shortcuts.enabled === true ? settings.shortcuts : null;
  const startStop = shortcuts?.start_stop;

  return (
    <section aria-labelledby="capture-heading" className="@container">
      <h2 id="capture-heading" className="sr-only">
        Capture
      </h2>
      <div className="grid gap-3 @min-[42rem]:grid-cols-[5fr_8fr]">
        <Link
          to="/record/screen"
          className={cn(
            "flex min-h-[148px] flex-col justify-between rounded-2xl bg-primary p-5 text-primary-foreground",
            "transition-colors hover:bg-primary-hover",
          )}
        >
          <Monitor className="size-6" aria-hidden />
          <span>
            <span className="block text-[19px] font-semibold">Record Screen</span>
            <span className="flex items-center justify-between gap-3 text-[12.5px] opacity-85">
              <span>{screenCardDescription(settings)}</span>
              {startStop && (
                <span className="font-mono" aria-label={`Shortcut ${startStop}`}>
                  {shortcutSymbols(startStop).join("+")}
                </span>
              )}
            </span>
          </span>
        </Link>
        <Card className="flex flex-col justify-center p-1.5">
          <CaptureRow
            icon={SquareDashed}
            title="Record an Area"
            description="Drag to choose a region, resize before you start"
            accelerator={shortcuts?.record_area}
            to="/record/area"
          />
          <CaptureRow icon={AppWindow} title="Record a Window" description="Follows one app window" to="/record/window" />
          <CaptureRow
            icon={Camera}
            title="Take a Screenshot"
            description={pending ? "Capturing…" : areaFirst ? "The area you drag out, ready to annotate" : "The screen under your pointer, ready to annotate"}
            accelerator={shortcuts?.screenshot}
            onClick={() => void (areaFirst ? captureArea() : captureActiveDisplay())}
            pending={pending}
          />
        </Card>
      </div>
    </section>
  );
}
