// What a project export asks of the host: one clip a take or still, each take with its own edits.

import { dropCaptionsIfOff, normaliseStoredEdit, type ExportPreset } from "../editor/edit";
import { musicForExport } from "../editor/music";
import { buildExportRequest, type SubtitleFiles } from "../library/export_request";
import type { ProjectDocument, Takes } from "./project_document";

export const emptyExportEdits = { cuts: [], speed: 1, volume: 1, crop: null, titles: [], frame: null, zooms: [], cursor: null };

export function buildProjectExportRequest(
  projectId: string,
  document: ProjectDocument,
  takes: Takes,
  preset: ExportPreset,
  container: "mp4" | "mov",
  targetSizeMb: number | null = null,
  subtitles: SubtitleFiles | undefined = undefined,
  captionsOn = false,
): Record<string, unknown> {
  const asked = preset === "gif" || !captionsOn ? undefined : subtitles;
  const clips = document.clips.map((clip) => {
    if (clip.kind === "image") return { kind: "image", path: clip.path, duration: clip.duration, fit: clip.fit };
    const recording = takes.get(clip.recording_id);
    if (!recording) {
      return { kind: "recording", recording_id: clip.recording_id, trim_start_seconds: null, trim_end_seconds: null, mute: false, edits: emptyExportEdits };
    }
    const edit = dropCaptionsIfOff({ ...normaliseStoredEdit(clip.edit, recording.duration_seconds), music: null }, captionsOn);
    const request = buildExportRequest(recording, recording.duration_seconds, edit, preset, container, null, asked);
    // Every take meets another one, so its cut fade smooths that join as it smooths a cut.
    const fades = edit.fades;
    const sendFades = fades.fade_in > 1e-6 || fades.fade_out > 1e-6 || fades.cut_fade > 1e-6;
    return {
      kind: "recording",
      recording_id: clip.recording_id,
      trim_start_seconds: request.trim_start_seconds,
      trim_end_seconds: request.trim_end_seconds,
      mute: request.mute,
      edits: { ...(request.edits as Record<string, unknown>), music: null, fades: sendFades ? fades : null },
    };
  });
  const targetCapable = !["audio_only", "gif", "passthrough", "prores4444"].includes(preset);
  const request: Record<string, unknown> = {
    project_id: projectId,
    container: preset === "prores4444" ? "mov" : container,
    preset,
    target_size_mb: targetSizeMb !== null && targetCapable ? targetSizeMb : null,
    clips,
    music: preset === "gif" ? null : musicForExport(document.music),
  };
  if (asked) request.subtitles = asked;
  return request;
}

export function projectHasCaptions(document: ProjectDocument, transcriptIds: ReadonlySet<string>): boolean {
  return document.clips.some((clip) => {
    if (clip.kind !== "recording") return false;
    const captions = (clip.edit as { captions?: { segments?: { text?: string }[] } | null } | null)?.captions;
    if (captions) return (captions.segments ?? []).some((segment) => typeof segment.text === "string" && segment.text.trim() !== "");
    return transcriptIds.has(clip.recording_id);
  });
}
