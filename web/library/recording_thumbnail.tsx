import { FileX, Video } from "lucide-react";
import { useState } from "react";

import { fileUrl } from "../data/file_url";
import { formatDuration } from "../data/format";
import type { Recording } from "../data/types";
import { Badge } from "../ui/badge";
import { cn } from "../ui/cn";
import { fileVersion } from "./recording_facts";

export function RecordingThumbnail({
  recording,
  className,
  showDuration = true,
}: {
  recording: Recording;
  className?: string;
  showDuration?: boolean;
}) {
  const [failed, setFailed] = useState(false);
  // The version makes a thumbnail rewritten under the same path load afresh.
  const source = fileUrl(recording.thumbnail_path, fileVersion(recording));
  const Icon = recording.file_exists ? Video : FileX;
  return (
    <div className={cn("relative aspect-video overflow-hidden rounded-lg bg-muted", className)}>
      {source && !failed ? (
        <img
          src={source}
          alt=""
          loading="lazy"
          draggable={false}
          className="size-full object-cover"
          onError={() => setFailed(true)}
        />
      ) : (
        <div className="flex size-full items-center justify-center text-muted-foreground">
          <Icon className="size-5" aria-hidden />
        </div>
      )}
      {!recording.file_exists && (
        <Badge variant="danger" size="sm" className="absolute top-1.5 left-1.5">
          Missing
        </Badge>
      )}
      {showDuration && (
        <Badge variant="dark" size="sm" className="absolute right-1.5 bottom-1.5">
          {formatDuration(recording.duration_seconds)}
        </Badge>
      )}
    </div>
  );
}
