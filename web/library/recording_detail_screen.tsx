// One recording: its player, facts, script and the actions on its file, greeted by a banner right
// after it was recorded.

import { useMutation, useQuery, useQueryClient } from "@tanstack/react-query";
import {
  Check,
  ChevronLeft,
  Copy,
  Download,
  FileX,
  FolderOpen,
  Pencil,
  Play,
  ScrollText,
  Share,
  Sparkles,
  Star,
  Trash2,
  Undo2,
  X,
} from "lucide-react";
import { useRef, useState, type KeyboardEvent, type MouseEvent } from "react";
import { Link, useNavigate, useParams, useSearchParams } from "react-router";

import { api } from "../data/commands";
import { ErrorPanel, RefreshError } from "../data/error_panel";
import { fileUrl, shareAnchor } from "../data/file_url";
import { baseName } from "../data/format";
import { notice, showErrorToast } from "../data/notices";
import { shownOf, useRecording } from "../data/queries";
import { queryKeys } from "../data/query_keys";
import { useIsPolishing } from "../data/recorder_controls";
import { useRecordingActions } from "../data/recording_actions";
import { useSettings } from "../data/settings";
import type { Recording } from "../data/types";
import { Badge, IconBadge } from "../ui/badge";
import { Button } from "../ui/button";
import { Card, CardContent, CardHeader, CardTitle } from "../ui/card";
import { cn } from "../ui/cn";
import { ConfirmDialog } from "../ui/dialog";
import { EmptyState } from "../ui/empty_state";
import { Input } from "../ui/input";
import { PageContainer } from "../ui/page";
import { Skeleton } from "../ui/skeleton";
import { Tooltip } from "../ui/tooltip";
import { MoveToTrashDialog } from "./move_to_trash_dialog";
import { factRows, factsLine, fileVersion, folderOf, parseStartTime } from "./recording_facts";
import { VideoPlayer, type VideoPlayerHandle } from "./video_player";

function BackLink() {
  return (
    <Link to="/recordings" className="mb-3 inline-flex items-center gap-0.5 text-[12.5px] text-muted-foreground hover:text-foreground">
      <ChevronLeft className="size-3.5" aria-hidden />
      Recordings
    </Link>
  );
}

function RecordingDetailSkeleton() {
  return (
    <PageContainer className="max-w-[1200px]">
      <div aria-busy="true" aria-label="Loading recording">
        <Skeleton className="mb-4 h-4 w-24" />
        <Skeleton className="h-7 w-1/3" />
        <Skeleton className="mt-2 h-4 w-1/4" />
        <div className="mt-4 flex gap-2">
          {Array.from({ length: 4 }, (_, index) => (
            <Skeleton key={index} className="h-8 w-20" />
          ))}
        </div>
        <div className="mt-5 grid gap-5 lg:grid-cols-[1fr_300px]">
          <Skeleton className="aspect-video rounded-xl" />
          <div className="card-surface flex flex-col gap-2.5 p-4">
            {Array.from({ length: 9 }, (_, index) => (
              <Skeleton key={index} className="h-3.5" />
            ))}
          </div>
        </div>
      </div>
    </PageContainer>
  );
}

function RecordingTitle({ recording }: { recording: Recording }) {
  const { rename } = useRecordingActions();
  const [editing, setEditing] = useState(false);
  const [text, setText] = useState(recording.title);
  const ended = useRef(false);
  const pendingTitle = rename.isPending && rename.variables?.id === recording.id ? rename.variables.title : null;
  const shown = pendingTitle ?? recording.title;

  const start = () => {
    setText(recording.title);
    ended.current = false;
    setEditing(true);
  };
  const commit = () => {
    setEditing(false);
    const trimmed = text.trim();
    if (trimmed === "" || trimmed === recording.title) return;
    rename.mutate({ id: recording.id, title: trimmed });
  };
  const onKey = (event: KeyboardEvent<HTMLInputElement>) => {
    if (event.key === "Enter") {
      event.preventDefault();
      ended.current = true;
      commit();
    } else if (event.key === "Escape") {
      event.preventDefault();
      event.stopPropagation();
      ended.current = true;
      setEditing(false);
    }
  };

  if (editing) {
    return (
      <Input
        autoFocus
        aria-label="Recording title"
        maxLength={200}
        value={text}
        onFocus={(event) => event.currentTarget.select()}
        onChange={(event) => setText(event.target.value)}
        onKeyDown={onKey}
        onBlur={() => {
          if (!ended.current) commit();
        }}
        className="h-9 max-w-[36rem] text-[20px] font-semibold"
      />
    );
  }
  return (
    <div className="flex min-w-0 items-center gap-1">
      <h1 title={shown} onDoubleClick={start} className="truncate text-[24px] font-semibold tracking-[-0.02em]">
        {shown}
      </h1>
      <Tooltip content="Rename">
        <Button variant="ghost" size="icon-sm" aria-label="Rename recording" onClick={start}>
          <Pencil />
        </Button>
      </Tooltip>
    </div>
  );
}

function FavoriteToggle({ recording }: { recording: Recording }) {
  const { favorite } = useRecordingActions();
  const shown =
    favorite.isPending && favorite.variables?.id === recording.id ? favorite.variables.favorite : recording.favorite;
  const label = shown ? "Remove from Favorites" : "Add to Favorites";
  return (
    <Tooltip content={label}>
      <Button
        variant="ghost"
        size="icon-sm"
        aria-label={label}
        aria-pressed={shown}
        onClick={() => favorite.mutate({ id: recording.id, favorite: !shown })}
      >
        <Star className={cn(shown && "fill-favorite text-favorite")} />
      </Button>
    </Tooltip>
  );
}

function useFileActions(recording: Recording) {
  const client = useQueryClient();
  const refresh = () => void client.invalidateQueries({ queryKey: queryKeys.recordingsRoot });
  const id = recording.id;

  const copy = () =>
    api.copyRecording(id).then(
      () => notice.success("Video copied", { description: "Paste it wherever you would attach a file." }),
      (error: unknown) => showErrorToast(error, "Couldn't copy the video"),
    );
  const save = () =>
    api.saveRecordingAs(id).then(
      (path) => {
        if (path) notice.success("Video saved", { description: path });
      },
      (error: unknown) => showErrorToast(error, "Couldn't save the video"),
    );
  const share = (event: MouseEvent<HTMLButtonElement>) =>
    api
      .shareRecording(id, shareAnchor(event.currentTarget))
      .catch((error: unknown) => showErrorToast(error, "Couldn't open the share sheet"));
  const saveOriginal = () =>
    api.saveOriginalAs(id).then(
      (path) => {
        if (path) notice.success("Original saved", { description: path });
      },
      (error: unknown) => showErrorToast(error, "Couldn't save the original"),
    );
  const removeZooms = useMutation({
    mutationFn: () => api.useOriginalRecording(id),
    onSuccess: () => {
      refresh();
      notice.success("Zooms removed", { description: "This is the recording exactly as it was captured." });
    },
    onError: (error) => showErrorToast(error, "Couldn't remove the zooms"),
  });
  const addZooms = useMutation({
    mutationFn: () => api.addZooms(id),
    onSuccess: (answer) => {
      refresh();
      if (answer === "zoomed") {
        notice.success("Zooms added", { description: "The camera now pushes in on what you clicked." });
      } else if (answer === "nothing_to_do") {
        notice.info("Nothing to zoom into", { description: "No clicks close enough together to frame." });
      } else {
        notice.error("The zooms couldn't be rendered", { description: answer });
      }
    },
    onError: (error) => showErrorToast(error, "Couldn't add the zooms"),
  });
  return { copy, save, share, saveOriginal, removeZooms, addZooms };
}

function CompletionBanner({
  recording,
  polishing,
  actions,
  onDismiss,
}: {
  recording: Recording;
  polishing: boolean;
  actions: ReturnType<typeof useFileActions>;
  onDismiss: () => void;
}) {
  return (
    <div role="status" className="mb-4 flex items-center gap-3 rounded-2xl border border-success/20 bg-success-soft p-3">
      <span className="flex size-11 shrink-0 items-center justify-center rounded-xl bg-success text-white [&_svg]:size-5">
        <Check aria-hidden />
      </span>
      <div className="min-w-0 flex-1">
        <p className="text-[14px] font-semibold">Recording Completed</p>
        <p className="text-[12.5px] text-muted-foreground">
          {polishing ? "Adding zooms to the video…" : "Copy it straight into WhatsApp, or save a copy."}
        </p>
      </div>
      <Button size="sm" disabled={!recording.file_exists} onClick={() => void actions.copy()}>
        <Copy aria-hidden />
        Copy
      </Button>
      <Button size="sm" disabled={!recording.file_exists} onClick={() => void actions.save()}>
        <Download aria-hidden />
        Save
      </Button>
      <Tooltip content="Dismiss">
        <Button variant="ghost" size="icon-sm" aria-label="Dismiss" onClick={onDismiss}>
          <X />
        </Button>
      </Tooltip>
    </div>
  );
}

function RecordingFacts({ recording, onReveal }: { recording: Recording; onReveal: () => void }) {
  return (
    <Card>
      <CardHeader>
        <CardTitle>Details</CardTitle>
        {recording.status === "recovered" && (
          <Badge variant="warning" size="sm">
            Recovered
          </Badge>
        )}
        {recording.status === "failed" && (
          <Badge variant="danger" size="sm">
            Failed
          </Badge>
        )}
      </CardHeader>
      <CardContent>
        <dl className="grid grid-cols-[auto_1fr] gap-x-3 gap-y-1.5 text-[12.5px]">
          {factRows(recording).map((row) => (
            <div key={row.label} className="contents">
              <dt className="text-muted-foreground">{row.label}</dt>
              <dd className={cn("tabular text-right", row.muted && "text-muted-foreground")}>{row.value}</dd>
            </div>
          ))}
        </dl>
        <div className="mt-3 border-t pt-3">
          <div className="mb-1 flex items-center gap-1.5">
            <span className="text-[12px] font-medium text-muted-foreground">Location</span>
            {!recording.file_exists && (
              <Badge variant="danger" size="sm">
                Missing
              </Badge>
            )}
          </div>
          <div tabIndex={0} title={recording.file_path} className="selectable rounded-md font-mono text-[11.5px] outline-none focus-visible:ring-2 focus-visible:ring-ring">
            <p className="truncate">{baseName(recording.file_path)}</p>
            <p className="truncate text-muted-foreground">{folderOf(recording.file_path)}</p>
          </div>
          <Button variant="link" size="sm" className="mt-1.5" disabled={!recording.file_exists} onClick={onReveal}>
            <FolderOpen aria-hidden />
            Reveal in File Manager
          </Button>
        </div>
      </CardContent>
    </Card>
  );
}

function ScriptCard({ id }: { id: string }) {
  const navigate = useNavigate();
  const { patch } = useSettings();
  const script = useQuery({ queryKey: ["recordings", "script", id], queryFn: () => api.getRecordingScript(id) });
  const text = script.data;
  if (!text) return null;
  return (
    <Card className="mt-4">
      <CardHeader>
        <CardTitle className="flex items-center gap-1.5">
          <ScrollText className="size-3.5" aria-hidden />
          Script
        </CardTitle>
      </CardHeader>
      <CardContent>
        <p className="selectable max-h-48 overflow-y-auto text-[12.5px] whitespace-pre-wrap">{text}</p>
        <Button
          size="sm"
          className="mt-3"
          onClick={() => {
            patch("teleprompter", { script: text, enabled: true });
            notice.success("Script ready", { description: "It opens in the teleprompter when you start the next recording." });
            void navigate("/record/screen");
          }}
        >
          Read Again
        </Button>
      </CardContent>
    </Card>
  );
}

function MissingFileNotice({ path }: { path: string }) {
  return (
    <div className="flex aspect-video flex-col items-center justify-center gap-2 rounded-xl border-2 border-dashed p-6 text-center">
      <IconBadge tone="red" size="xl">
        <FileX />
      </IconBadge>
      <h2 className="mt-1 text-[15px] font-semibold">Recording file not found</h2>
      <p className="max-w-[34rem] text-[12.5px] text-muted-foreground">
        The file was moved or deleted outside kovane capture, so it can't be played, edited, or revealed in the file
        manager. If you moved it, move it back to its original location. Otherwise you can remove this entry from your
        library.
      </p>
      <p className="selectable mt-1 max-w-full truncate font-mono text-[11.5px] text-muted-foreground">{path}</p>
    </div>
  );
}

function RemoveEntryDialog({
  recording,
  open,
  onOpenChange,
  onRemoved,
}: {
  recording: Recording;
  open: boolean;
  onOpenChange: (open: boolean) => void;
  onRemoved: () => void;
}) {
  const client = useQueryClient();
  const remove = useMutation({
    mutationFn: () => api.deleteRecording(recording.id),
    onSuccess: () => {
      void client.invalidateQueries({ queryKey: queryKeys.recordingsRoot });
      void client.invalidateQueries({ queryKey: queryKeys.storage });
      notice.success("Removed from library");
      onOpenChange(false);
      onRemoved();
    },
    onError: (error) => showErrorToast(error, "Couldn't remove recording"),
  });
  return (
    <ConfirmDialog
      open={open}
      onOpenChange={onOpenChange}
      title={`Remove “${recording.title}” from your library?`}
      description="The recording file is already missing from disk. This removes its entry from kovane capture."
      confirmLabel="Remove"
      loading={remove.isPending}
      onConfirm={() => remove.mutate()}
    />
  );
}

function RecordingDetail({ recording, query }: { recording: Recording; query: Parameters<typeof RefreshError>[0]["query"] }) {
  const navigate = useNavigate();
  const [params, setParams] = useSearchParams();
  const player = useRef<VideoPlayerHandle>(null);
  const polishing = useIsPolishing(recording.id);
  const { reveal } = useRecordingActions();
  const actions = useFileActions(recording);
  const [deleting, setDeleting] = useState(false);
  const missing = !recording.file_exists;
  const id = encodeURIComponent(recording.id);
  const leave = () => void navigate("/recordings", { replace: true });
  const revealFile = () => void reveal(recording.id);

  const dismissBanner = () => {
    const next = new URLSearchParams(params);
    next.delete("completed");
    setParams(next, { replace: true });
  };

  return (
    <PageContainer className="max-w-[1200px]">
      <BackLink />
      <RefreshError query={query} className="mb-4" />
      {params.get("completed") === "1" && (
        <CompletionBanner recording={recording} polishing={polishing} actions={actions} onDismiss={dismissBanner} />
      )}

      <div className="mb-5">
        <div className="flex items-center gap-1">
          <RecordingTitle recording={recording} />
          <FavoriteToggle recording={recording} />
        </div>
        <p className="tabular mt-0.5 flex items-center gap-1 text-[12.5px] text-muted-foreground">
          {factsLine(recording)}
          {recording.zoomed && (
            <>
              {" · "}
              <Sparkles className="size-3.5" aria-hidden />
              Auto-zoomed
            </>
          )}
        </p>
        <div className="mt-3 flex flex-wrap items-center gap-2">
          <Button
            variant="primary"
            disabled={missing}
            onClick={() => {
              player.current?.play();
              player.current?.focus();
            }}
          >
            <Play aria-hidden />
            Play
          </Button>
          <Button disabled={missing} onClick={() => void navigate(`/editor/${id}`)}>
            <Pencil aria-hidden />
            Edit
          </Button>
          <Button disabled={missing} onClick={(event) => void actions.share(event)}>
            <Share aria-hidden />
            Share
          </Button>
          <Tooltip content="Copy the video, ready to paste into WhatsApp, Mail or Slack">
            <Button disabled={missing} onClick={() => void actions.copy()}>
              <Copy aria-hidden />
              Copy
            </Button>
          </Tooltip>
          {recording.zoomed && (
            <>
              <Tooltip content="Save the recording as it was captured, without the zooms or keystroke labels. The zoomed one stays in the library.">
                <Button onClick={() => void actions.saveOriginal()}>
                  <Download aria-hidden />
                  Save Original
                </Button>
              </Tooltip>
              <Tooltip content="Go back to the recording exactly as it was captured. You can add them again afterwards.">
                <Button loading={actions.removeZooms.isPending} onClick={() => actions.removeZooms.mutate()}>
                  <Undo2 aria-hidden />
                  Remove Zooms
                </Button>
              </Tooltip>
            </>
          )}
          {!recording.zoomed && recording.cursor_track_path && (
            <Tooltip content="Push the camera in on what you clicked, straight into the video">
              <Button
                disabled={missing || polishing}
                loading={actions.addZooms.isPending}
                onClick={() => actions.addZooms.mutate()}
              >
                <Sparkles aria-hidden />
                {polishing ? "Adding Zooms…" : "Add Zooms"}
              </Button>
            </Tooltip>
          )}
          <Tooltip content="Save a copy somewhere else">
            <Button disabled={missing} onClick={() => void actions.save()}>
              <Download aria-hidden />
              Save
            </Button>
          </Tooltip>
          <Tooltip content="Reveal in File Manager">
            <Button size="icon" disabled={missing} aria-label="Reveal in File Manager" onClick={revealFile}>
              <FolderOpen />
            </Button>
          </Tooltip>
          <Tooltip content="Move to Trash">
            <Button size="icon" variant="danger-ghost" aria-label="Move to Trash" onClick={() => setDeleting(true)}>
              <Trash2 />
            </Button>
          </Tooltip>
        </div>
      </div>

      <div className="grid gap-5 lg:grid-cols-[minmax(0,1fr)_300px]">
        <div>
          {missing ? (
            <MissingFileNotice path={recording.file_path} />
          ) : (
            <>
              <VideoPlayer
                ref={player}
                src={fileUrl(recording.file_path, fileVersion(recording))}
                poster={fileUrl(recording.thumbnail_path, fileVersion(recording))}
                title={recording.title}
                startTime={parseStartTime(params.get("t"))}
                fallbackDuration={recording.duration_seconds}
                globalShortcuts
                errorAction={{ label: "Show in File Manager", onClick: revealFile }}
              />
              <p className="mt-2 text-[11.5px] text-muted-foreground">
                Space to play or pause · ← → to skip 5 seconds · F for full screen
              </p>
            </>
          )}
        </div>
        <div>
          <RecordingFacts recording={recording} onReveal={revealFile} />
          <ScriptCard id={recording.id} />
        </div>
      </div>

      {missing ? (
        <RemoveEntryDialog recording={recording} open={deleting} onOpenChange={setDeleting} onRemoved={leave} />
      ) : (
        <MoveToTrashDialog recording={recording} open={deleting} onOpenChange={setDeleting} onDeleted={leave} />
      )}
    </PageContainer>
  );
}

export default function RecordingDetailScreen() {
  const { id } = useParams();
  const query = useRecording(id);

  if (!id || (query.isError && query.error.code === "NotFound")) {
    return (
      <PageContainer className="max-w-[1200px]">
        <BackLink />
        <EmptyState
          icon={<FileX />}
          title="Recording not found"
          description="It may have been deleted or removed from your library."
          action={
            <Button asChild variant="primary">
              <Link to="/recordings">Back to Recordings</Link>
            </Button>
          }
        />
      </PageContainer>
    );
  }
  const shown = shownOf(query);
  if (shown.state === "failed") {
    return (
      <PageContainer className="max-w-[1200px]">
        <BackLink />
        <ErrorPanel error={shown.error} onRetry={() => void query.refetch()} />
      </PageContainer>
    );
  }
  if (shown.state === "loaded") {
    return <RecordingDetail recording={shown.data} query={query} />;
  }
  return <RecordingDetailSkeleton />;
}
