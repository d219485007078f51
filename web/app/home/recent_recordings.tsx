import { useQuery } from "@tanstack/react-query";
import { Monitor, Pencil, Play, Star, Video } from "lucide-react";
import { Link, useNavigate } from "react-router";

import { ErrorPanel, RefreshError } from "../../data/error_panel";
import { formatBytes, formatDuration, formatRelativeDate, resolutionLabel } from "../../data/format";
import { recordingsQuery } from "../../data/queries";
import type { Recording } from "../../data/types";
import { RecordingActionsMenu } from "../../library/recording_actions_menu";
import { RecordingThumbnail } from "../../library/recording_thumbnail";
import { homeRefetchOnMount } from "../first_screen";
import { Badge } from "../../ui/badge";
import { Button } from "../../ui/button";
import { Card } from "../../ui/card";
import { EmptyState } from "../../ui/empty_state";
import { SectionTitle } from "../../ui/page";
import { ViewAllLink } from "./view_all_link";
import { Skeleton } from "../../ui/skeleton";
import { TitleText } from "../../ui/title_text";
import { Tooltip } from "../../ui/tooltip";
import { newestFirst, recentRecordingsShown, recordingStatusBadges } from "./labels";

export function RecentRecordingRow({ recording }: { recording: Recording }) {
  const navigate = useNavigate();
  const id = encodeURIComponent(recording.id);
  const badge = recordingStatusBadges[recording.status];
  const facts = [
    formatDuration(recording.duration_seconds),
    recording.width && recording.height ? resolutionLabel(recording.width, recording.height) : null,
    formatBytes(recording.file_size),
  ].filter(Boolean);

  return (
    <div className="group @container relative flex items-center gap-3 rounded-xl p-2 hover:bg-hover focus-within:bg-hover">
      <RecordingThumbnail recording={recording} showDuration={false} className="w-[104px] shrink-0" />
      <div className="min-w-0 flex-1">
        <div className="flex items-center gap-1.5">
          <Link
            to={`/recordings/${id}`}
            className="flex min-w-0 text-[13px] font-medium after:absolute after:inset-0 after:content-['']"
          >
            <TitleText text={recording.title} />
          </Link>
          {recording.favorite && (
            <Star className="size-3.5 shrink-0 fill-favorite text-favorite" role="img" aria-label="Favorite" />
          )}
          {badge && (
            <Badge variant={badge.variant} size="sm">
              {badge.label}
            </Badge>
          )}
        </div>
        <p className="tabular truncate text-[12px] text-muted-foreground">{facts.join(" • ")}</p>
      </div>
      <div className="relative z-10 flex items-center gap-1">
        <span className="hidden text-[12px] text-muted-foreground transition-opacity group-focus-within:opacity-0 group-hover:opacity-0 @min-[32rem]:inline">
          {formatRelativeDate(recording.created_at)}
        </span>
        <div className="flex items-center opacity-0 transition-opacity group-focus-within:opacity-100 group-hover:opacity-100">
          <Tooltip content="Play">
            <Button
              variant="ghost"
              size="icon-sm"
              aria-label={`Play ${recording.title}`}
              onClick={() => void navigate(`/recordings/${id}`)}
            >
              <Play />
            </Button>
          </Tooltip>
          <Tooltip content="Edit">
            <Button
              variant="ghost"
              size="icon-sm"
              aria-label={`Edit ${recording.title}`}
              disabled={!recording.file_exists}
              onClick={() => void navigate(`/editor/${id}`)}
            >
              <Pencil />
            </Button>
          </Tooltip>
        </div>
        <RecordingActionsMenu recording={recording} />
      </div>
    </div>
  );
}

function PlaceholderRow() {
  return (
    <div className="flex items-center gap-3 p-2">
      <Skeleton className="aspect-video w-[104px]" />
      <div className="flex flex-1 flex-col gap-2">
        <Skeleton className="h-3.5 w-2/5" />
        <Skeleton className="h-3 w-1/4" />
      </div>
    </div>
  );
}

export function RecentRecordings() {
  const query = useQuery({ ...recordingsQuery("all"), refetchOnMount: homeRefetchOnMount });
  const recordings = query.data ? newestFirst(query.data, recentRecordingsShown) : [];

  let body;
  if (query.isPending) {
    body = Array.from({ length: 4 }, (_, index) => <PlaceholderRow key={index} />);
  } else if (query.isError && query.data === undefined) {
    body = <ErrorPanel compact error={query.error} onRetry={() => void query.refetch()} />;
  } else if (recordings.length === 0) {
    body = (
      <EmptyState
        icon={<Video />}
        title="No recordings yet"
        description="Your screen recordings will show up here. Everything stays on this computer."
        action={
          <Button asChild variant="primary">
            <Link to="/record/screen">
              <Monitor aria-hidden />
              Record Screen
            </Link>
          </Button>
        }
      />
    );
  } else {
    body = recordings.map((recording) => <RecentRecordingRow key={recording.id} recording={recording} />);
  }

  return (
    <section>
      <SectionTitle
        title="Recent Recordings"
        action={recordings.length > 0 && <ViewAllLink to="/recordings" />}
      />
      <RefreshError query={query} className="mb-2" />
      <Card className="p-2">{body}</Card>
    </section>
  );
}
