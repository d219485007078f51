// Segmented sound meters: the microphone test before recording, and the level bars of a running
// recording.

import { Mic, MicOff, Volume2 } from "lucide-react";
import { useEffect, useState } from "react";

import { normalizeError, type AppError } from "../data/app_error";
import { api } from "../data/commands";
import { subscribeEvent } from "../data/events";
import { cn } from "../ui/cn";
import {
  fallBack,
  heardThreshold,
  levelBarScale,
  levelFromDb,
  levelText,
  meterValue,
  microphoneFraction,
  microphoneMeterScale,
  microphoneMeterText,
  segmentTones,
  type MeterScale,
} from "./levels";

const toneClasses = { success: "bg-success", warning: "bg-warning", danger: "bg-danger", off: "bg-black/10 dark:bg-white/12" };

function Segments({ fraction, scale, label, transitionMs }: { fraction: number; scale: MeterScale; label: string; transitionMs: number }) {
  return (
    <div
      role="meter"
      aria-label={label}
      aria-valuemin={0}
      aria-valuemax={100}
      aria-valuenow={meterValue(fraction)}
      className="flex h-2.5 min-w-0 flex-1 gap-0.5"
    >
      {segmentTones(fraction, scale).map((tone, index) => (
        <span
          key={index}
          className={cn("flex-1 rounded-[2px]", toneClasses[tone])}
          style={{ transition: `background-color ${transitionMs}ms linear` }}
        />
      ))}
    </div>
  );
}

export function MicrophoneMeter({
  microphoneId,
  voiceProcessing,
  enabled,
}: {
  microphoneId: string | null;
  voiceProcessing: boolean;
  enabled: boolean;
}) {
  const [fraction, setFraction] = useState(0);
  const [error, setError] = useState<AppError | null>(null);
  const [heard, setHeard] = useState(false);

  useEffect(() => {
    if (!enabled) {
      setFraction(0);
      setHeard(false);
      return;
    }
    let stopped = false;
    setError(null);
    const unsubscribe = subscribeEvent<{ level_db?: number }>("audio://level", (payload) => {
      if (stopped || typeof payload?.level_db !== "number") return;
      const next = microphoneFraction(payload.level_db);
      setFraction(next);
      if (next > heardThreshold) setHeard(true);
    });
    api.startMicrophoneMonitor(microphoneId, voiceProcessing).catch((raw: unknown) => {
      if (!stopped) setError(normalizeError(raw));
    });
    return () => {
      stopped = true;
      unsubscribe();
      api.stopMicrophoneMonitor().catch(() => undefined);
    };
  }, [enabled, microphoneId, voiceProcessing]);

  // Without new levels the bar falls back smoothly; each new level re-arms the timer.
  useEffect(() => {
    if (!enabled || fraction === 0) return;
    const timer = window.setTimeout(() => setFraction((current) => current * fallBack.factor), fallBack.everyMs);
    return () => window.clearTimeout(timer);
  }, [enabled, fraction]);

  const Icon = enabled && !error ? Mic : MicOff;
  return (
    <div>
      <div className="flex items-center gap-2">
        <Icon className="size-4 shrink-0 text-muted-foreground" aria-hidden />
        <Segments fraction={fraction} scale={microphoneMeterScale} label="Microphone level" transitionMs={75} />
      </div>
      <p className={cn("mt-1.5 text-[12px]", error ? "text-danger" : "text-muted-foreground")}>
        {microphoneMeterText(enabled, error, heard)}
      </p>
    </div>
  );
}

export function LevelBar({ kind, db }: { kind: "microphone" | "system"; db: number | null | undefined }) {
  const label = kind === "microphone" ? "Microphone" : "System Audio";
  const Icon = kind === "microphone" ? Mic : Volume2;
  return (
    <div className="flex items-center gap-2 text-[12px]">
      <Icon className="size-3.5 shrink-0 text-muted-foreground" aria-hidden />
      <span className="w-[84px] shrink-0 text-muted-foreground">{label}</span>
      <Segments fraction={levelFromDb(db)} scale={levelBarScale} label={`${label} level`} transitionMs={100} />
      <span className="tabular w-[52px] shrink-0 text-right">{levelText(db)}</span>
    </div>
  );
}
