// What every tab of the properties panel receives: the present edit and the three ways to change it.

import type { Recording, TimeRange } from "../data/types";
import type { CaptionTrack, Edit, VideoRegion } from "./edit";
import type { Playhead } from "./playhead";

// A finished change: the new edit, or for an answer that lands later, how to change the edit as it
// then stands, so that nothing done meanwhile is lost.
export type EditChange = Edit | ((current: Edit) => Edit);

export interface TabProps {
  recording: Recording;
  edit: Edit;
  duration: number;
  playhead: Playhead;
  onApply: (change: EditChange) => void;
  onPreview: (edit: Edit) => void;
  onCommit: () => void;
  onSeek?: (t: number) => void;
  onCaptionsMade?: (track: CaptionTrack) => void;
  onCaptionsRemoved?: () => void;
  silences?: TimeRange[];
  onSilencesFound?: (silences: TimeRange[]) => void;
  onCutSilences?: (silences: TimeRange[]) => void;
  onExtractAudio?: () => void;
  exportRunning?: boolean;
  editedMark?: string | null;
  onEditMark?: (id: string | null, regions?: VideoRegion[]) => void;
  aimedZoom?: number | null;
  onAimZoom?: (index: number | null, zooms?: import("../data/types").ZoomSegment[]) => void;
}

// A switch row: label, optional description, and the control at the right.
export const switchRowClass = "flex items-start justify-between gap-3 text-[12.5px]";
