// Sound levels as segmented meters: decibels to a fill fraction, and which segments light in which tone.

export function levelFromDb(db: number | null | undefined): number {
  if (typeof db !== "number" || !Number.isFinite(db)) return 0;
  return Math.min(1, Math.max(0, (db + 60) / 60));
}

export type SegmentTone = "success" | "warning" | "danger" | "off";

export interface MeterScale {
  segments: number;
  // The last segment number of the success and of the warning tone; the rest are danger.
  successUpTo: number;
  warningUpTo: number;
}

export const microphoneMeterScale: MeterScale = { segments: 16, successUpTo: 11, warningUpTo: 14 };
export const levelBarScale: MeterScale = { segments: 20, successUpTo: 14, warningUpTo: 18 };

export function segmentTones(fraction: number, scale: MeterScale): SegmentTone[] {
  const lit = Math.round(fraction * scale.segments);
  return Array.from({ length: scale.segments }, (_, index) => {
    const number = index + 1;
    if (number > lit) return "off";
    return number <= scale.successUpTo ? "success" : number <= scale.warningUpTo ? "warning" : "danger";
  });
}

export const meterValue = (fraction: number) => Math.round(fraction * 100);

// The microphone meter's reading of one level event: silence at or below −160 dB is empty.
export const microphoneFraction = (levelDb: number) => (levelDb <= -160 ? 0 : levelFromDb(levelDb));
export const heardThreshold = 0.02;
export const fallBack = { everyMs: 220, factor: 0.6 };

export function levelText(db: number | null | undefined): string {
  if (typeof db !== "number" || !Number.isFinite(db)) return "—";
  return `${Math.max(-60, Math.round(db))} dB`;
}

export function microphoneMeterText(enabled: boolean, error: { message: string } | null, heard: boolean): string {
  if (error) return error.message;
  if (!enabled) return "Turn on the microphone to test it.";
  return heard ? "Microphone is picking up sound." : "Say something to test your microphone…";
}
