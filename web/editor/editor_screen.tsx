// The video editor of one recording or one project take: loading, the first edit, undo history, the
// leave guard, the layout of preview, timeline and panel, exports and the editor's keys.

import { useQuery, useQueryClient } from "@tanstack/react-query";
import { ChevronLeft, FileX, Redo2, Undo2 } from "lucide-react";
import { useCallback, useEffect, useMemo, useReducer, useRef, useState } from "react";
import { useBlocker, useNavigate, useParams, useSearchParams } from "react-router";

import { api } from "../data/commands";
import { ErrorPanel } from "../data/error_panel";
import { useHotkey } from "../data/hooks";
import { notice, showErrorToast } from "../data/notices";
import { useRecording, useSettingsQuery, useStylePresets } from "../data/queries";
import { queryKeys } from "../data/query_keys";
import { useStore } from "../data/store";
import { exportJobsStore } from "../data/stores";
import type { DraftTarget, ExportJob, JsonObject, Project, Recording, TimeRange } from "../data/types";
import { ExportDialog } from "../library/export_dialog";
import { ExportJobCard, useAdoptedExportJob, useExportNotices, useSettledExportJob } from "../library/export_job_card";
import { buildExportRequest } from "../library/export_request";
import { findRecordingClip, newRecordingProject, readDocument, updateClip } from "../projects/project_document";
import { Badge } from "../ui/badge";
import { Button } from "../ui/button";
import { ConfirmDialog } from "../ui/dialog";
import { EmptyState } from "../ui/empty_state";
import { Skeleton } from "../ui/skeleton";
import { EditorSkeleton } from "./editor_skeleton";
import { Tooltip } from "../ui/tooltip";
import { draftOffer, flushDraft, holdForReturn, keepDraft, loadDraft, takeHeld, type Draft, type DraftRead } from "./draft";
import { DraftOfferBanner } from "./draft_offer_banner";
import {
  defaultExportChoice,
  aimZoom,
  dropCaptionsIfOff,
  editsEqual,
  initialEdit,
  zoomIntoCrop,
  type Edit,
  type ExportChoice,
} from "./edit";
import { transcriptInput } from "./captions";
import { cutSilences, deleteSegmentAt, restoreCut, splitAtPlayhead } from "./edit_actions";
import { editorActions } from "./editor_actions";
import { pageActionDeps } from "./page_actions";
import type { EditChange } from "./panel_props";
import { canRedo, canUndo, historyReducer, initialHistory, type History, type HistoryAction } from "./history";
import { usePlayback } from "./playback";
import { Preview } from "./preview";
import { PropertiesPanel } from "./properties_panel";
import { createScrubState, useScrubPictures } from "./scrub_pictures";
import { Timeline, TransportBar } from "./timeline";

type EditHistory = History<Edit | null>;
const editHistoryReducer = (state: EditHistory, action: HistoryAction<Edit | null>) => historyReducer(state, action);

function HeaderBar({ title, onBack, children }: { title: React.ReactNode; onBack: () => void; children?: React.ReactNode }) {
  return (
    <header className="card-surface flex h-12 shrink-0 items-center gap-2 px-2">
      <Button size="sm" variant="ghost" onClick={onBack}>
        <ChevronLeft aria-hidden />
        Back
      </Button>
      <span className="h-5 w-px bg-border" aria-hidden />
      <h1 className="min-w-0 truncate text-[14px] font-semibold">{title}</h1>
      {children}
    </header>
  );
}

function useStatus() {
  const [status, setStatus] = useState<{ text: string; serial: number } | null>(null);
  const serial = useRef(0);
  useEffect(() => {
    if (!status) return;
    const timer = window.setTimeout(() => setStatus((current) => (current?.serial === status.serial ? null : current)), 2500);
    return () => window.clearTimeout(timer);
  }, [status]);
  const show = useCallback((text: string) => {
    serial.current += 1;
    setStatus({ text, serial: serial.current });
  }, []);
  return { status: status?.text ?? "", show };
}

export default function EditorScreen() {
  const params = useParams();
  const projectId = params.projectId;
  const clipId = params.clipId;
  const navigate = useNavigate();
  const client = useQueryClient();

  const projectQuery = useQuery({
    queryKey: queryKeys.project(projectId ?? ""),
    queryFn: () => api.getProject(projectId!),
    enabled: Boolean(projectId),
  });
  const project = projectQuery.data;
  const document = project ? readDocument(project.document) : null;
  const clip = document && clipId ? findRecordingClip(document, clipId) : undefined;
  const recordingId = projectId ? clip?.recording_id : params.id;
  const recordingQuery = useRecording(recordingId);
  const recording = recordingQuery.data;

  const back = () => {
    if (projectId) navigate(`/projects/${projectId}`);
    else if ((window.history.state?.idx ?? 0) > 0) navigate(-1);
    else navigate(recordingId ? `/recordings/${recordingId}` : "/recordings");
  };

  if (projectId && projectQuery.isPending) return <EditorSkeleton />;
  const loadError = projectId
    ? (projectQuery.error ?? (document && !clip ? { code: "NotFound", message: "That take is no longer in the project." } : null))
    : null;
  if (!loadError && recordingId && recordingQuery.isPending) return <EditorSkeleton />;
  const missing = { code: "NotFound", message: "Recording not found." };
  const readError = recordingQuery.error as { code?: string } | null;
  const error = loadError ?? (readError?.code === "NotFound" || !recording ? missing : readError);
  if (error || !recording) {
    return (
      <div className="flex h-full flex-col gap-3 p-3">
        <HeaderBar title="Editor" onBack={back} />
        <ErrorPanel error={error} onRetry={() => void recordingQuery.refetch()} />
      </div>
    );
  }
  if (!recording.file_exists) {
    return (
      <div className="flex h-full flex-col gap-3 p-3">
        <HeaderBar title={recording.title} onBack={back} />
        <EmptyState
          className="flex-1"
          icon={<FileX />}
          title="The recording file is missing"
          description="It may have been moved or deleted outside kovane capture. Restore the file to its original location to edit it."
          action={<Button onClick={() => navigate(`/recordings/${recording.id}`)}>View Details</Button>}
        />
      </div>
    );
  }
  return (
    <Editor
      key={`${recording.id}:${projectId ?? ""}:${clipId ?? ""}`}
      recording={recording}
      project={project ?? null}
      clipId={clipId ?? null}
      storedEdit={clip?.edit ?? null}
      onBack={back}
      client={client}
    />
  );
}

function Editor({
  recording,
  project,
  clipId,
  storedEdit,
  onBack,
  client,
}: {
  recording: Recording;
  project: Project | null;
  clipId: string | null;
  storedEdit: JsonObject | null;
  onBack: () => void;
  client: ReturnType<typeof useQueryClient>;
}) {
  const navigate = useNavigate();
  const settingsQuery = useSettingsQuery();
  const settings = settingsQuery.data;
  const presetsQuery = useStylePresets();
  const captionsOn = settings?.on_device.captions === true;
  const transcriptQuery = useQuery({
    queryKey: queryKeys.transcript(recording.id),
    queryFn: () => api.getTranscript(recording.id),
    enabled: captionsOn,
  });

  const videoRef = useRef<HTMLVideoElement>(null);
  const [metaDuration, setMetaDuration] = useState(0);
  const duration = recording.duration_seconds > 0 ? recording.duration_seconds : metaDuration;
  const [history, dispatch] = useReducer(editHistoryReducer, initialHistory<Edit | null>(null));
  const edit = history.present;
  const [baseline, setBaseline] = useState<Edit | null>(null);
  const [choice, setChoice] = useState<ExportChoice>(defaultExportChoice);
  const [loop, setLoop] = useState(false);
  const [failed, setFailed] = useState(false);
  const [cropEditing, setCropEditing] = useState(false);
  const [editedMarkId, setEditedMarkId] = useState<string | null>(null);
  const [aimedZoomIndex, setAimedZoomIndex] = useState<number | null>(null);
  const [exportOpen, setExportOpen] = useState(false);
  const [job, setJob] = useState<ExportJob | null>(null);
  const [exportingFrame, setExportingFrame] = useState(false);
  const [saving, setSaving] = useState(false);
  const [silences, setSilences] = useState<TimeRange[]>([]);
  const { status, show } = useStatus();
  const readyKey = useRef<string | null>(null);
  const askedZooms = useRef<string | null>(null);
  const mounted = useRef(true);
  const skipGuard = useRef(false);
  const projectId = project?.id ?? null;
  const target = useMemo<DraftTarget>(() => ({ recording_id: recording.id, project_id: projectId, clip_id: clipId }), [recording.id, projectId, clipId]);
  const [draftRead, setDraftRead] = useState<DraftRead | null>(null);
  const [searchParams, setSearchParams] = useSearchParams();
  // The edit an export took: leaving after it loses nothing the export doesn't have.
  const [exported, setExported] = useState<{ edit: Edit; jobId: string } | null>(null);

  useEffect(() => {
    mounted.current = true;
    return () => {
      mounted.current = false;
    };
  }, []);

  const playback = usePlayback(videoRef, edit, loop);

  // The small pictures for a dragged playhead are asked for once the video shows its first picture,
  // so making them never delays it.
  const scrub = useMemo(createScrubState, []);
  const [pictureShown, setPictureShown] = useState(false);
  const scrubSource = recording.camera_track && edit?.camera ? "screen" : "recording";
  const scrubPictures = useScrubPictures(recording.id, scrubSource, pictureShown);
  const scrubbing = scrubPictures !== null && !playback.playing;
  const seekFromTimeline = useCallback(
    (t: number) => {
      if (scrubbing && scrub.get()) playback.setCurrentTime(t);
      else playback.seek(t);
    },
    [scrubbing, scrub, playback],
  );
  const onScrub = useCallback(
    (dragging: boolean) => {
      if (!scrubbing) return;
      scrub.set(dragging);
      if (!dragging) playback.seek(playback.time());
    },
    [scrubbing, scrub, playback],
  );

  // The first edit, once everything it depends on has settled.
  useEffect(() => {
    const presetsSettled = !presetsQuery.isPending;
    const settingsSettled = !settingsQuery.isPending;
    const transcriptSettled = !captionsOn || !transcriptQuery.isPending;
    const ready = `${recording.id}:${duration}`;
    if (readyKey.current === ready || !presetsSettled || !settingsSettled || !transcriptSettled) return;
    const store = presetsQuery.data;
    const defaultPreset =
      (store?.presets ?? []).find((preset) => preset.id === store?.default_id && !preset.invalid) ?? null;
    const first = initialEdit({
      duration,
      settled: true,
      defaultPreset,
      recording,
      container: settings?.recording.container,
      storedEdit,
    });
    if (!first) return;
    let start = first.edit;
    const transcript = transcriptQuery.data;
    if (captionsOn && !start.captions && transcript && transcript.segments.length > 0) {
      start = {
        ...start,
        captions: {
          language: transcript.language,
          segments: transcript.segments.map((segment) => ({ ...segment, id: crypto.randomUUID() })),
          style: { size: "medium", position: "bottom", box: true, font: "system", ...(transcript.style as object) },
          burn_in: transcript.burn_in,
        },
      };
    }
    if (!captionsOn && !storedEdit) start = { ...start, captions: null };
    readyKey.current = ready;
    if (storedEdit) askedZooms.current = recording.id;
    setBaseline(start);
    setChoice(first.choice);
    dispatch({ type: "reset", value: start });
  }, [
    recording,
    duration,
    presetsQuery.isPending,
    presetsQuery.data,
    settingsQuery.isPending,
    settings,
    captionsOn,
    transcriptQuery.isPending,
    transcriptQuery.data,
    storedEdit,
  ]);

  // The unsaved edit kept from an earlier visit, read once per editor; or, back from Settings with an
  // offer still unanswered, the edits of that visit, put back, and the offer made again.
  const heldOffer = useRef<Draft | null>(null);
  useEffect(() => {
    let live = true;
    const waiting = takeHeld(target);
    if (waiting) {
      heldOffer.current = waiting.offer;
      setDraftRead({ kind: "draft", draft: waiting.draft });
      return;
    }
    loadDraft(target).then(
      (read) => live && setDraftRead(read),
      (error: unknown) => {
        console.warn("the unsaved edits could not be read", error);
        if (live) setDraftRead({ kind: "none" });
      },
    );
    return () => {
      live = false;
    };
  }, [target]);

  // Offered once the first edit stands, and offered until the user restores or discards it: the
  // stored copy is not written over meanwhile. Put back at once when the editor is reopened to get it
  // back (from Settings).
  const [offer, setOffer] = useState<{ edit: Edit; exported: boolean } | null>(null);
  // Edits an export of an earlier visit took, once put back: still the exported ones while unchanged.
  const [restoredExport, setRestoredExport] = useState<Edit | null>(null);
  const offered = useRef(false);
  useEffect(() => {
    if (offered.current || !draftRead || !baseline || !(duration > 0)) return;
    offered.current = true;
    const restoring = searchParams.get("restore") === "draft";
    if (restoring) setSearchParams((params) => (params.delete("restore"), params), { replace: true });
    const again = heldOffer.current ? draftOffer({ kind: "draft", draft: heldOffer.current }, baseline, duration) : null;
    if (again?.kind === "offer") setOffer({ edit: again.edit, exported: again.exported });
    const found = draftOffer(draftRead, baseline, duration);
    if (found.kind === "unreadable") {
      keepDraft(target, null);
      notice.warning("Unsaved edits couldn't be read", { description: "They were dropped; the recording is unchanged." });
      return;
    }
    if (found.kind !== "offer") return;
    if (restoring || again) {
      if (found.exported) setRestoredExport(found.edit);
      dispatch({ type: "apply", value: found.edit });
      return;
    }
    setOffer({ edit: found.edit, exported: found.exported });
  }, [draftRead, baseline, duration, target, searchParams, setSearchParams]);

  const restoreOffer = () => {
    if (!offer) return;
    if (offer.exported) setRestoredExport(offer.edit);
    // One step: Undo goes back to what was done before restoring.
    dispatch({ type: "apply", value: offer.edit });
    setOffer(null);
  };
  // Discarding lets the safety copy follow this visit's edits again, or drops it when there are none.
  const discardOffer = () => {
    setOffer(null);
    if (!changed) keepDraft(target, null);
  };
  // The stored copy is dropped only when no offer is waiting for the user's answer.
  const dropDraft = () => {
    if (!offer) keepDraft(target, null);
  };

  // Automatic zooms on opening.
  useEffect(() => {
    if (!settings || !baseline || !(duration > 0) || askedZooms.current === recording.id) return;
    const wanted = settings.recording.auto_suggest_zooms === true || recording.zoomed;
    const bakedAlready = recording.zoomed && !recording.keystroke_track?.baked && !recording.camera_track;
    if (!wanted || !recording.cursor_track_path || bakedAlready) return;
    askedZooms.current = recording.id;
    api
      .suggestZooms(recording.id)
      .then((reply) => {
        if (!mounted.current || reply.zooms.length === 0) return;
        // Put on the edit as it stands when they come, so a change made while they were worked out stays.
        dispatch({
          type: "change",
          change: (present) => present && { ...present, zooms: reply.zooms.map((zoom) => zoomIntoCrop(zoom, present.crop)) },
        });
      })
      .catch((error: unknown) => {
        // A failed suggestion stays silent, except that a build without media analysis says so once.
        const code = (error as { code?: string } | null)?.code;
        if (code === "NotSupported" && mounted.current) notice.info("Automatic zooms", { description: (error as { message?: string }).message });
      });
  }, [settings, baseline, duration, recording]);

  // Compared once per change of the edit, never per frame of playback.
  const changed = useMemo(
    () => duration > 0 && edit !== null && baseline !== null && !editsEqual(edit, baseline),
    [duration, edit, baseline],
  );


  // Captions are the one part of an edit kept with the recording: saved 600 ms after the last change.
  const savedCaptions = useRef<string | null>(null);
  useEffect(() => {
    if (!captionsOn || !edit?.captions || !baseline) return;
    const text = JSON.stringify(edit.captions);
    if (text === savedCaptions.current || text === JSON.stringify(baseline.captions)) return;
    const track = edit.captions;
    const timer = window.setTimeout(() => {
      api
        .saveTranscript(recording.id, transcriptInput(track))
        .then((saved) => {
          if (!mounted.current) return;
          savedCaptions.current = text;
          setBaseline((current) => (current ? { ...current, captions: track } : current));
          client.setQueryData(queryKeys.transcript(recording.id), saved);
        })
        .catch((error) => showErrorToast(error, "Couldn't save the captions"));
    }, 600);
    return () => window.clearTimeout(timer);
  }, [captionsOn, edit?.captions, baseline, recording.id, client]);

  // Exported edits are not asked about again until they change or their export fails; a visit to
  // Settings that means to come back keeps the draft instead of asking.
  const exportedState = useStore(exportJobsStore, (state) => (exported ? (state.jobs.get(exported.jobId)?.state ?? null) : null));
  const exportHolds =
    edit !== null &&
    ((exported !== null && exportedState !== "failed" && exportedState !== "cancelled" && editsEqual(edit, exported.edit)) ||
      (restoredExport !== null && editsEqual(edit, restoredExport)));

  // The safety copy follows every change, saying when these edits went into an export; a copy kept
  // from before is left alone until the first change, and while it is offered.
  const kept = useRef(false);
  useEffect(() => {
    if (!edit || !baseline || !draftRead || offer) return;
    if (!changed && !kept.current) return;
    kept.current = true;
    const draft: Draft | null = changed ? { duration, edit: edit as unknown as JsonObject, ...(exportHolds ? { exported: true } : {}) } : null;
    keepDraft(target, draft);
  }, [edit, baseline, changed, duration, target, draftRead, offer, exportHolds]);
  useEffect(() => () => flushDraft(target), [target]);

  // Starting an export does not move the baseline: leaving still asks. A visit to Settings that means
  // to come back keeps the edits instead.
  const forReturn = useRef(false);
  const blocker = useBlocker(({ currentLocation, nextLocation }) => {
    const keeping = (nextLocation.state as { keepDraft?: boolean } | null)?.keepDraft === true;
    forReturn.current = keeping;
    return changed && !skipGuard.current && !keeping && currentLocation.pathname !== nextLocation.pathname;
  });
  const leaving = useRef({ offer, changed, edit, duration });
  leaving.current = { offer, changed, edit, duration };
  useEffect(
    () => () => {
      const last = leaving.current;
      if (!forReturn.current || !last.offer || !last.changed || !last.edit) return;
      holdForReturn(target, {
        draft: { duration: last.duration, edit: last.edit as unknown as JsonObject },
        offer: { duration: last.duration, edit: last.offer.edit as unknown as JsonObject, ...(last.offer.exported ? { exported: true } : {}) },
      });
    },
    [target],
  );

  const apply = useCallback(
    (change: EditChange) =>
      dispatch(
        typeof change === "function"
          ? { type: "change", change: (present) => (present ? change(present) : present) }
          : { type: "apply", value: change },
      ),
    [],
  );
  const preview = useCallback((value: Edit) => dispatch({ type: "preview", value }), []);
  const commit = useCallback(() => dispatch({ type: "commit" }), []);

  // A window that loses focus ends a held change as its commit.
  useEffect(() => {
    window.addEventListener("blur", commit);
    return () => window.removeEventListener("blur", commit);
  }, [commit]);

  // Export jobs: the one started here, else the newest running job of this recording.
  const adopted = useAdoptedExportJob(recording.id);
  const liveJob = useSettledExportJob(job ?? adopted);
  useExportNotices(liveJob);

  const togglePlay = useCallback(() => {
    if (failed) return;
    if (playback.playing || playback.loading) playback.pause();
    else playback.play().catch((error) => showErrorToast(error, "Couldn't play video"));
  }, [failed, playback]);

  const split = useCallback(() => {
    if (!edit) return;
    const result = splitAtPlayhead(edit, playback.time());
    if (result.edit) apply(result.edit);
    show(result.message);
  }, [apply, edit, playback, show]);

  const deleteSegment = useCallback(() => {
    if (!edit) return;
    const result = deleteSegmentAt(edit, playback.time());
    if (result.edit) apply(result.edit);
    show(result.message);
  }, [apply, edit, playback, show]);

  const acceptSilence = useCallback(
    (silence: TimeRange) => {
      if (!edit) return;
      const result = cutSilences(edit, [silence]);
      if (result.edit) apply(result.edit);
      show(result.message);
    },
    [apply, edit, show],
  );

  const keysOn = !exportOpen && recording.file_exists;
  useHotkey("space", togglePlay, { enabled: keysOn });
  useHotkey("s", split, { enabled: keysOn && !failed });
  useHotkey("backspace", deleteSegment, { enabled: keysOn && !failed });
  useHotkey("mod+z", () => dispatch({ type: "undo" }), { enabled: !exportOpen });
  useHotkey("shift+mod+z", () => dispatch({ type: "redo" }), { enabled: !exportOpen });

  const exportEdit = useMemo(() => (edit ? dropCaptionsIfOff(edit, captionsOn) : null), [edit, captionsOn]);

  const actions = useMemo(() => editorActions(pageActionDeps), []);

  const startExport = async (request: Record<string, unknown>) => {
    const started = await actions.startExport(request);
    if (!started) return false;
    exportJobsStore.upsert(started);
    if (mounted.current) {
      setJob(started);
      // An audio-only file leaves out the picture's edits; any other export takes them all.
      if (started.preset !== "audio_only" && edit) setExported({ edit, jobId: started.id });
    }
    return true;
  };

  const exportFrame = async () => {
    if (!exportEdit || exportingFrame) return;
    setExportingFrame(true);
    await actions.exportFrame(buildExportRequest(recording, duration, exportEdit, "high_quality", choice.container), playback.time());
    if (mounted.current) setExportingFrame(false);
  };

  const saveToProject = async () => {
    if (!project || !clipId || !edit) return;
    setSaving(true);
    const document = updateClip(readDocument(project.document), clipId, { edit: edit as unknown as JsonObject });
    const saved = await actions.saveTake(project.id, project.title, document as unknown as JsonObject);
    if (mounted.current) setSaving(false);
    if (!saved) return;
    client.setQueryData(queryKeys.project(saved.id), saved);
    void client.invalidateQueries({ queryKey: queryKeys.projectsRoot, exact: false, refetchType: "none" });
    dropDraft();
    setBaseline(edit);
    skipGuard.current = true;
    navigate(`/projects/${saved.id}`);
  };

  const combine = async () => {
    if (!edit) return;
    setSaving(true);
    const document = newRecordingProject(recording.id, edit as unknown as JsonObject, crypto.randomUUID());
    const saved = await actions.startProject(recording.title, document as unknown as JsonObject);
    if (mounted.current) setSaving(false);
    if (!saved) return;
    void client.invalidateQueries({ queryKey: queryKeys.projectsRoot });
    dropDraft();
    skipGuard.current = true;
    navigate(`/projects/${saved.id}`);
  };

  // The edited mark and the aimed zoom end with crop editing or when they no longer exist.
  const editedMark = (!cropEditing && edit?.regions.find((mark) => mark.id === editedMarkId)) || null;
  const aimedZoom = (!cropEditing && aimedZoomIndex !== null && edit?.zooms[aimedZoomIndex]) || null;
  const editMark = (id: string | null, regions = edit?.regions ?? []) => {
    setEditedMarkId(id);
    const mark = regions.find((candidate) => candidate.id === id);
    const t = playback.time();
    if (mark && (t < mark.start || t >= mark.end)) playback.seek(mark.start + Math.min(0.1, (mark.end - mark.start) / 2));
  };
  const aimZoomAt = (index: number | null, zooms = edit?.zooms ?? []) => {
    setAimedZoomIndex(index);
    const zoom = index === null ? undefined : zooms[index];
    const t = playback.time();
    if (zoom && (t < zoom.start || t >= zoom.end)) {
      playback.seek(Math.min(zoom.end - 0.05, zoom.start + Math.min(0.6, (zoom.end - zoom.start) / 2)));
    }
  };

  const ready = edit !== null && duration > 0;
  const title = (
    <>
      {project && <span className="font-normal text-muted-foreground">{project.title} › </span>}
      {recording.title}
    </>
  );

  return (
    <div className="flex h-full min-h-[560px] flex-col gap-3 p-3">
      <HeaderBar title={title} onBack={onBack}>
        <Badge variant="outline">Non-destructive</Badge>
        <div className="ml-auto flex items-center gap-1.5">
          <Tooltip content="Undo (Ctrl+Z)">
            <Button size="icon-sm" variant="ghost" aria-label="Undo" disabled={!canUndo(history)} onClick={() => dispatch({ type: "undo" })}>
              <Undo2 aria-hidden />
            </Button>
          </Tooltip>
          <Tooltip content="Redo (Ctrl+Shift+Z)">
            <Button size="icon-sm" variant="ghost" aria-label="Redo" disabled={!canRedo(history)} onClick={() => dispatch({ type: "redo" })}>
              <Redo2 aria-hidden />
            </Button>
          </Tooltip>
          {project ? (
            <Button size="sm" variant="primary" loading={saving} disabled={!ready} onClick={saveToProject}>
              Save to Project
            </Button>
          ) : (
            <>
              <Tooltip content="Start a project with this take, to add other takes and stills">
                <Button size="sm" loading={saving} disabled={!ready} onClick={combine}>
                  Combine…
                </Button>
              </Tooltip>
              <Button size="sm" variant="primary" disabled={!ready} onClick={() => setExportOpen(true)}>
                Export
              </Button>
            </>
          )}
        </div>
      </HeaderBar>
      {offer && <DraftOfferBanner exported={offer.exported} take={project !== null} onRestore={restoreOffer} onDiscard={discardOffer} />}
      <div className="flex min-h-0 flex-1 gap-3">
        <div className="flex min-w-0 flex-1 flex-col gap-3">
          {edit ? (
            <Preview
              recording={recording}
              edit={edit}
              playhead={playback.playhead}
              videoRef={videoRef}
              failed={failed}
              cropEditing={cropEditing}
              captionsOn={captionsOn}
              editedMark={editedMark}
              aimedZoom={aimedZoom}
              onMarkPreview={(mark) => preview({ ...edit, regions: edit.regions.map((entry) => (entry.id === mark.id ? mark : entry)) })}
              onMarkCommit={commit}
              onAim={(point) => {
                if (aimedZoomIndex === null) return;
                apply({ ...edit, zooms: edit.zooms.map((zoom, index) => (index === aimedZoomIndex ? aimZoom(zoom, point) : zoom)) });
                setAimedZoomIndex(null);
                show("Zoom aimed. Play it back to see the move.");
              }}
              onTogglePlay={togglePlay}
              onMetadata={(value) => {
                if (Number.isFinite(value) && value > 0) setMetaDuration(value);
              }}
              onSeeked={playback.seeked}
              onFailed={() => {
                setFailed(true);
                playback.setPlaying(false);
              }}
              onCropPreview={(crop) => preview({ ...edit, crop })}
              onCropCommit={commit}
              playing={playback.playing}
              blurOn={settings?.on_device.background_blur === true}
              onPaused={() => playback.setPlaying(false)}
              onCameraPreview={(camera) => preview({ ...edit, camera })}
              onCameraCommit={commit}
              scrub={scrub}
              scrubPictures={scrubbing ? scrubPictures : null}
              onFirstPicture={() => setPictureShown(true)}
            />
          ) : (
            <Skeleton className="flex-1 rounded-xl" />
          )}
          <div className="card-surface shrink-0">
            <TransportBar
              playing={playback.playing}
              loading={playback.loading}
              failed={failed}
              playhead={playback.playhead}
              duration={duration}
              loop={loop}
              exportingFrame={exportingFrame}
              frameDisabled={failed || !(duration > 0) || !edit}
              onTogglePlay={togglePlay}
              onLoopChange={setLoop}
              onSplit={split}
              onDeleteSegment={deleteSegment}
              onExportFrame={exportFrame}
            />
            {edit ? (
              <Timeline
                recording={recording}
                edit={edit}
                duration={duration}
                playhead={playback.playhead}
                silences={silences}
                onSeek={seekFromTimeline}
                onScrub={onScrub}
                onPreview={preview}
                onCommit={commit}
                onApply={apply}
                onRestoreCut={(cut) => apply(restoreCut(edit, cut))}
                onAcceptSilence={acceptSilence}
              />
            ) : (
              <Skeleton className="m-3 h-24" />
            )}
            <p role="status" aria-live="polite" className="h-6 px-3 pb-1 text-[12px] text-muted-foreground" data-testid="editor-status">
              {status}
            </p>
          </div>
        </div>
        {edit && (
          <PropertiesPanel
            recording={recording}
            edit={edit}
            duration={duration}
            playhead={playback.playhead}
            onApply={apply}
            onPreview={preview}
            onCommit={commit}
            cropEditing={cropEditing}
            onCropEditingChange={setCropEditing}
            captionsOn={captionsOn}
            choice={choice}
            onChoiceChange={setChoice}
            editedMark={editedMark?.id ?? null}
            onEditMark={editMark}
            aimedZoom={aimedZoom ? aimedZoomIndex : null}
            onAimZoom={aimZoomAt}
            silences={silences}
            onSilencesFound={setSilences}
            onCutSilences={(ranges) => {
              const result = cutSilences(edit, ranges);
              if (result.edit) apply(result.edit);
              show(result.message);
            }}
            exportRunning={liveJob?.state === "running"}
            onExtractAudio={() => {
              if (exportEdit) void startExport(buildExportRequest(recording, duration, exportEdit, "audio_only", "mp4"));
            }}
            onSeek={playback.seek}
            onCaptionsMade={(track) => {
              savedCaptions.current = JSON.stringify(track);
              setBaseline((current) => (current ? { ...current, captions: track } : current));
              apply((current) => ({ ...current, captions: track }));
              void client.invalidateQueries({ queryKey: queryKeys.transcript(recording.id) });
            }}
            onCaptionsRemoved={() => {
              savedCaptions.current = JSON.stringify(null);
              setBaseline((current) => (current ? { ...current, captions: null } : current));
              apply((current) => ({ ...current, captions: null }));
              client.setQueryData(queryKeys.transcript(recording.id), null);
            }}
            footer={
              liveJob && liveJob.preset !== "audio_only" ? (
                <ExportJobCard job={liveJob} onDismiss={liveJob.state !== "running" ? () => setJob(null) : undefined} />
              ) : null
            }
          />
        )}
      </div>
      {exportEdit && (
        <ExportDialog
          open={exportOpen}
          onOpenChange={setExportOpen}
          recording={recording}
          duration={duration}
          edit={exportEdit}
          job={liveJob}
          onStart={startExport}
          onDismissJob={() => setJob(null)}
          choice={choice}
          onChoiceChange={setChoice}
        />
      )}
      <ConfirmDialog
        open={blocker.state === "blocked"}
        onOpenChange={(open) => {
          if (!open) blocker.reset?.();
        }}
        title={project ? "Leave without saving to the project?" : "Leave without exporting?"}
        description={
          project
            ? "This take's changes aren't in the project until you press Save to Project."
            : "Your trims, cuts, crop, speed and titles aren't saved until you export. The original recording is unchanged either way."
        }
        confirmLabel="Discard Edits"
        cancelLabel="Keep Editing"
        onConfirm={() => {
          dropDraft();
          blocker.proceed?.();
        }}
      />
    </div>
  );
}
