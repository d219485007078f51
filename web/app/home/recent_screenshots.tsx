import { useQuery } from "@tanstack/react-query";
import { Camera, FileWarning, Image } from "lucide-react";
import { useState } from "react";
import { Link } from "react-router";

import { ErrorPanel, RefreshError } from "../../data/error_panel";
import { fileUrl } from "../../data/file_url";
import { formatRelativeDate } from "../../data/format";
import { screenshotsQuery } from "../../data/queries";
import type { Screenshot } from "../../data/types";
import { useQuickCapture } from "../../recorder/quick_capture";
import { homeRefetchOnMount } from "../first_screen";
import { Button } from "../../ui/button";
import { Card } from "../../ui/card";
import { SectionTitle } from "../../ui/page";
import { ViewAllLink } from "./view_all_link";
import { Skeleton } from "../../ui/skeleton";
import { newestFirst, recentScreenshotsShown } from "./labels";

export function ScreenshotTile({ shot }: { shot: Screenshot }) {
  const [failed, setFailed] = useState(false);
  const source = shot.file_exists ? fileUrl(shot.thumbnail_path ?? shot.file_path) : null;
  const when = formatRelativeDate(shot.created_at);
  const Icon = shot.file_exists ? Image : FileWarning;
  return (
    <Link to="/screenshots" aria-label={`${shot.title}, ${when}`} className="block w-44 shrink-0">
      <div className="aspect-video overflow-hidden rounded-lg border bg-muted">
        {source && !failed ? (
          <img src={source} alt="" draggable={false} className="size-full object-cover" onError={() => setFailed(true)} />
        ) : (
          <div className="flex size-full items-center justify-center text-muted-foreground">
            <Icon className="size-5" aria-hidden />
          </div>
        )}
      </div>
      <p className="mt-1.5 truncate text-[12px] font-medium">{shot.title}</p>
      <p className="text-[11px] text-muted-foreground">{when}</p>
    </Link>
  );
}

export function RecentScreenshots() {
  const query = useQuery({ ...screenshotsQuery(), refetchOnMount: homeRefetchOnMount });
  const { captureActiveDisplay, pending } = useQuickCapture();
  const shots = query.data ? newestFirst(query.data, recentScreenshotsShown) : [];

  let body;
  if (query.isPending) {
    body = (
      <div className="flex gap-3 overflow-hidden">
        {Array.from({ length: 5 }, (_, index) => (
          <div key={index} className="w-44 shrink-0">
            <Skeleton className="aspect-video" />
            <Skeleton className="mt-1.5 h-3 w-3/4" />
          </div>
        ))}
      </div>
    );
  } else if (query.isError && query.data === undefined) {
    body = <ErrorPanel compact error={query.error} onRetry={() => void query.refetch()} />;
  } else if (shots.length === 0) {
    body = (
      <Card className="flex items-center gap-3 p-3">
        <span className="flex size-9 items-center justify-center rounded-lg bg-primary-soft text-primary">
          <Camera className="size-4" aria-hidden />
        </span>
        <div className="flex-1">
          <p className="text-[13px] font-medium">No screenshots yet</p>
          <p className="text-[12px] text-muted-foreground">Screenshots you take will appear here.</p>
        </div>
        <Button size="sm" loading={pending} onClick={() => void captureActiveDisplay()}>
          {!pending && <Camera aria-hidden />}
          Take Screenshot
        </Button>
      </Card>
    );
  } else {
    body = (
      <div className="flex gap-3 overflow-x-auto pb-1">
        {shots.map((shot) => (
          <ScreenshotTile key={shot.id} shot={shot} />
        ))}
      </div>
    );
  }

  return (
    <section>
      <SectionTitle
        title="Recent Screenshots"
        action={shots.length > 0 && <ViewAllLink to="/screenshots" />}
      />
      <RefreshError query={query} className="mb-2" />
      {body}
    </section>
  );
}
