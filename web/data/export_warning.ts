// What a finished export left out while it still succeeded, as a notice: the job card's and the
// GIF's alike.

import type { ExportJob } from "./types";

// The notice for what a finished export left out (a track it couldn't read, a subtitle file it
// didn't write), the host's sentences as its description; null for none.
export function exportWarningNotice(job: ExportJob): { title: string; description: string } | null {
  if (typeof job.warning !== "string" || job.warning.trim() === "") return null;
  return { title: "Exported with a warning", description: job.warning };
}
