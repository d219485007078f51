// A project: its name, clips in order, music, a run-through, export and frame export, and deletion.
// Every change is saved at once, one save at a time.

import { useQuery, useQueryClient } from "@tanstack/react-query";
import { ChevronLeft, ImagePlus, Layers, Plus, Trash2, Upload } from "lucide-react";
import { useCallback, useEffect, useMemo, useRef, useState } from "react";
import { useNavigate, useParams } from "react-router";

import { api } from "../data/commands";
import { ErrorPanel } from "../data/error_panel";
import { formatDurationTenths } from "../data/format";
import { notice, showErrorToast } from "../data/notices";
import { useSettingsQuery, useStylePresets } from "../data/queries";
import { queryKeys } from "../data/query_keys";
import { exportJobsStore } from "../data/stores";
import type { ExportJob, JsonObject, Project, Recording } from "../data/types";
import type { ExportPreset } from "../editor/edit";
import { editorActions } from "../editor/editor_actions";
import { MusicSection } from "../editor/music_section";
import { pageActionDeps } from "../editor/page_actions";
import { useAdoptedExportJob, useExportNotices, useSettledExportJob } from "../library/export_job_card";
import type { SubtitleFiles } from "../library/export_request";
import { Badge } from "../ui/badge";
import { Button } from "../ui/button";
import { ConfirmDialog } from "../ui/dialog";
import { Select } from "../ui/select";
import { Skeleton } from "../ui/skeleton";
import { Tooltip } from "../ui/tooltip";
import { AddTakesDialog } from "./add_takes_dialog";
import { ClipCard } from "./clip_card";
import { buildProjectExportRequest, projectHasCaptions } from "./project_export";
import { ProjectExportDialog } from "./project_export_dialog";
import {
  clipLength,
  clipTitle,
  exportBlocker,
  insertClips,
  maxProjectClips,
  moveClip,
  newTakeEdit,
  projectSpans,
  readDocument,
  removeClip,
  stillClipFor,
  takeClipFor,
  takeEdit,
  updateClip,
  type ProjectDocument,
} from "./project_document";
import { ProjectPreview } from "./project_preview";
import { createSaveQueue } from "./save_queue";

export default function ProjectScreen() {
  const { id = "" } = useParams();
  const navigate = useNavigate();
  const query = useQuery({ queryKey: queryKeys.project(id), queryFn: () => api.getProject(id), enabled: id !== "" });
  if (query.isPending) {
    return (
      <div className="flex flex-col gap-3 p-3" aria-busy="true" aria-label="Loading project">
        <Skeleton className="h-12 rounded-xl" />
        <Skeleton className="aspect-video max-w-[720px] rounded-xl" />
      </div>
    );
  }
  if (!query.data) {
    return (
      <div className="flex flex-col gap-3 p-3">
        <Button size="sm" variant="ghost" className="self-start" onClick={() => navigate("/recordings")}>
          <ChevronLeft aria-hidden /> Back
        </Button>
        <ErrorPanel error={query.error ?? { code: "NotFound", message: "Project not found." }} onRetry={() => void query.refetch()} />
      </div>
    );
  }
  return <ProjectEditor project={query.data} />;
}

function ProjectEditor({ project }: { project: Project }) {
  const navigate = useNavigate();
  const client = useQueryClient();
  const [doc, setDoc] = useState<ProjectDocument>(() => readDocument(project.document));
  const [name, setName] = useState(project.title);
  useEffect(() => {
    setDoc(readDocument(project.document));
    setName(project.title);
  }, [project]);

  const ids = useMemo(() => [...new Set(doc.clips.flatMap((clip) => (clip.kind === "recording" ? [clip.recording_id] : [])))], [doc]);
  const takesQuery = useQuery({
    queryKey: ["projects", "takes", project.id, ids.join(",")],
    queryFn: async () => {
      const found = new Map<string, Recording>();
      for (const recordingId of ids) {
        try {
          found.set(recordingId, await api.getRecording(recordingId));
        } catch {
          // A take whose recording cannot be read is shown as missing.
        }
      }
      return found;
    },
  });
  const takes = useMemo(() => takesQuery.data ?? new Map<string, Recording>(), [takesQuery.data]);
  const captionsOn = useSettingsQuery().data?.on_device.captions === true;
  const transcripts = useQuery({
    queryKey: ["projects", "transcripts", project.id, ids.join(",")],
    enabled: captionsOn,
    queryFn: async () => {
      const withText = new Set<string>();
      for (const recordingId of ids) {
        const transcript = await api.getTranscript(recordingId).catch(() => null);
        if (transcript && transcript.segments.length > 0) withText.add(recordingId);
      }
      return withText;
    },
  });
  const presets = useStylePresets();

  // One save in flight; the newest change goes next and only its answer is shown.
  const titleRef = useRef(project.title);
  titleRef.current = project.title;
  const queue = useMemo(
    () =>
      createSaveQueue<{ title: string; document: ProjectDocument }, Project>(
        ({ title, document }) => api.saveProject(project.id, title, document as unknown as JsonObject),
        (saved) => {
          client.setQueryData(queryKeys.project(saved.id), saved);
          void client.invalidateQueries({ queryKey: queryKeys.projectsRoot });
        },
        (error) => {
          showErrorToast(error, "Couldn't save the project");
          void client.invalidateQueries({ queryKey: queryKeys.project(project.id) });
        },
      ),
    [client, project.id],
  );
  useEffect(() => () => queue.dispose(), [queue]);
  const save = useCallback(
    (document: ProjectDocument, title = name.trim() || titleRef.current || "Project") => {
      setDoc(document);
      queue.save({ title, document });
    },
    [name, queue],
  );

  const [insertAt, setInsertAt] = useState<number | null>(null);
  const [adding, setAdding] = useState(false);
  const [exportOpen, setExportOpen] = useState(false);
  const [deleting, setDeleting] = useState(false);
  const [busyDelete, setBusyDelete] = useState(false);
  const [job, setJob] = useState<ExportJob | null>(null);
  const [exportingFrame, setExportingFrame] = useState(false);
  const timeRef = useRef(0);
  const onTime = useCallback((seconds: number) => {
    timeRef.current = seconds;
  }, []);

  const adopted = useAdoptedExportJob(project.id);
  const liveJob = useSettledExportJob(job ?? adopted);
  useExportNotices(liveJob);

  const { spans, total } = useMemo(() => projectSpans(doc, takes), [doc, takes]);
  const blocker = exportBlocker(doc, project.missing_recordings, project.missing_images);
  const firstTake = doc.clips.find((clip) => clip.kind === "recording");
  const firstRecording = firstTake?.kind === "recording" ? takes.get(firstTake.recording_id) : undefined;
  const firstFrame = firstTake?.kind === "recording" && firstRecording ? takeEdit(firstTake, firstRecording).frame : null;
  const hasVoice = [...takes.values()].some((recording) => recording.audio_enabled || recording.microphone_enabled);
  const hasCaptions = captionsOn && projectHasCaptions(doc, transcripts.data ?? new Set());
  const position = insertAt ?? doc.clips.length;
  const full = doc.clips.length >= maxProjectClips;

  const addTakes = (recordings: Recording[]) => {
    const clips = recordings.map((recording) => takeClipFor(recording.id, newTakeEdit(recording, presets.data) as unknown as JsonObject));
    const next = insertClips(doc, clips, position);
    const added = next.clips.length - doc.clips.length;
    if (added < clips.length) notice.warning(`Only ${added} of ${clips.length} takes added`, { description: `A project holds up to ${maxProjectClips} clips.` });
    if (added > 0) save(next);
  };
  const addStill = async () => {
    try {
      const chosen = await api.chooseMedia("image");
      if (chosen) save(insertClips(doc, [stillClipFor(chosen)], position));
    } catch (error) {
      showErrorToast(error, "Couldn't use that image");
    }
  };
  const actions = useMemo(() => editorActions(pageActionDeps), []);
  const start = async (preset: ExportPreset, container: "mp4" | "mov", target: number | null, subtitles: SubtitleFiles | undefined) => {
    const started = await actions.startProjectExport(buildProjectExportRequest(project.id, doc, takes, preset, container, target, subtitles, captionsOn));
    if (!started) return false;
    exportJobsStore.upsert(started);
    setJob(started);
    return true;
  };
  const exportFrame = async () => {
    setExportingFrame(true);
    await actions.exportProjectFrame(buildProjectExportRequest(project.id, doc, takes, "high_quality", "mp4", null, undefined, captionsOn), timeRef.current);
    setExportingFrame(false);
  };
  const remove = async () => {
    setBusyDelete(true);
    const deleted = await actions.deleteProject(project.id);
    setBusyDelete(false);
    if (!deleted) return;
    void client.invalidateQueries({ queryKey: queryKeys.projectsRoot });
    navigate("/recordings", { replace: true });
  };

  const positions = [
    { value: "0", label: "At the start" },
    ...doc.clips.slice(0, -1).map((clip, index) => ({ value: String(index + 1), label: `After ${index + 1}. ${clipTitle(clip, takes)}` })),
    { value: String(doc.clips.length), label: "At the end" },
  ];

  return (
    <div className="flex h-full min-h-[560px] flex-col gap-3 p-3">
      <header className="card-surface flex h-12 shrink-0 items-center gap-2 px-2">
        <Button size="sm" variant="ghost" onClick={() => navigate("/recordings")}>
          <ChevronLeft aria-hidden /> Back
        </Button>
        <span className="h-5 w-px bg-border" aria-hidden />
        <Layers className="size-4 text-muted-foreground" aria-hidden />
        <input
          aria-label="Project name"
          maxLength={120}
          value={name}
          onChange={(event) => setName(event.target.value)}
          onBlur={() => {
            const trimmed = name.trim();
            if (trimmed !== "" && trimmed !== project.title) save(doc, trimmed);
            else setName(project.title);
          }}
          className="min-w-0 flex-1 rounded-md border border-transparent bg-transparent px-1.5 py-1 text-[14px] font-semibold hover:border-border focus:border-ring focus:outline-none"
        />
        <Badge>Project</Badge>
        <Tooltip content="Save the frame at the preview's position as a PNG">
          <Button size="sm" variant="ghost" loading={exportingFrame} disabled={blocker !== null || total <= 0} onClick={exportFrame}>
            Export Frame
          </Button>
        </Tooltip>
        <Tooltip content="Delete the project (its takes stay in the library)">
          <Button size="icon-sm" variant="danger-ghost" aria-label="Delete project" onClick={() => setDeleting(true)}>
            <Trash2 aria-hidden />
          </Button>
        </Tooltip>
        <Button size="sm" variant="primary" disabled={total <= 0} onClick={() => setExportOpen(true)}>
          <Upload aria-hidden /> Export
        </Button>
      </header>
      <div className="flex min-h-0 flex-1 gap-3 overflow-y-auto">
        <div className="flex min-w-0 flex-1 flex-col gap-3">
          <ProjectPreview doc={doc} recordings={takes} spans={spans} duration={total} onTime={onTime} />
          <section aria-label="Clips" className="card-surface flex flex-col gap-2.5 p-3">
            <div className="flex flex-wrap items-center gap-2">
              <h2 className="text-[13px] font-semibold">Clips</h2>
              <span className="text-[12px] text-muted-foreground" data-testid="project-summary">
                {doc.clips.length} · {formatDurationTenths(total)}
              </span>
              <Select
                aria-label="Where new clips go"
                className="ml-auto w-56"
                value={String(position)}
                options={positions}
                onValueChange={(value) => setInsertAt(Number(value))}
              />
              <Button size="sm" disabled={full} onClick={() => setAdding(true)}>
                <Plus aria-hidden /> Add Takes…
              </Button>
              <Button size="sm" disabled={full} onClick={addStill}>
                <ImagePlus aria-hidden /> Add Still…
              </Button>
            </div>
            <ol className="flex gap-2 overflow-x-auto pb-1">
              {doc.clips.map((clip, index) => {
                const missing =
                  clip.kind === "recording" ? project.missing_recordings.includes(clip.recording_id) : project.missing_images.includes(clip.path);
                return (
                  <ClipCard
                    key={clip.id}
                    index={index}
                    clip={clip}
                    recording={clip.kind === "recording" ? takes.get(clip.recording_id) : undefined}
                    missing={missing}
                    length={clipLength(clip, takes)}
                    first={clip === firstTake}
                    canMoveLeft={index > 0}
                    canMoveRight={index < doc.clips.length - 1}
                    canRemove={doc.clips.length > 1}
                    onMove={(to) => save(moveClip(doc, index, to))}
                    onRemove={() => save(removeClip(doc, clip.id))}
                    onEdit={() => navigate(`/projects/${encodeURIComponent(project.id)}/clips/${encodeURIComponent(clip.id)}`)}
                    onChange={(changes) => save(updateClip(doc, clip.id, changes))}
                  />
                );
              })}
            </ol>
            <p className="text-[11.5px] text-muted-foreground">
              The first take's frame and size are used for the whole project; other takes and stills are fitted into it, never stretched. Each take
              keeps its own trim, cuts, speed, zooms, marks and camera — open it to change them.
            </p>
          </section>
        </div>
        <aside aria-label="Project settings" className="card-surface w-[300px] shrink-0 self-start">
          <MusicSection
            music={doc.music}
            hasVoice={hasVoice}
            note="Plays under the whole project. A take's own music isn't used here."
            onApply={(music) => save({ ...doc, music })}
            onPreview={(music) => setDoc({ ...doc, music })}
            onCommit={() => save(doc)}
          />
          {firstFrame && firstTake && (
            <p className="px-3 pb-3 text-[11.5px] text-muted-foreground">
              Frame: from “{clipTitle(firstTake, takes)}”.
              {firstFrame.background.kind === "transparent" && " Its transparent background exports as ProRes 4444."}
            </p>
          )}
        </aside>
      </div>
      <AddTakesDialog open={adding} onOpenChange={setAdding} onAdd={addTakes} />
      <ProjectExportDialog
        open={exportOpen}
        onOpenChange={setExportOpen}
        duration={total}
        transparent={firstFrame?.background.kind === "transparent"}
        blocked={blocker}
        hasCaptions={hasCaptions}
        job={liveJob}
        onStart={start}
        onDismissJob={() => setJob(null)}
      />
      <ConfirmDialog
        open={deleting}
        onOpenChange={setDeleting}
        title={`Delete “${project.title}”?`}
        description="Only the project goes. Its takes stay in your library, untouched, with their files."
        confirmLabel="Delete Project"
        loading={busyDelete}
        onConfirm={remove}
      />
    </div>
  );
}
