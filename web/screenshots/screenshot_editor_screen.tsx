// The annotation editor of one screenshot: drawing, crop and backdrop with undo, copying and saving a
// copy, and for a PNG the save in place a moment after each change, with the original kept to revert to.

import { useQuery, useQueryClient } from "@tanstack/react-query";
import { ArrowLeft, Copy, Redo2, RotateCcw, Save, Undo2 } from "lucide-react";
import { useCallback, useEffect, useRef, useState } from "react";
import { useBlocker, useNavigate, useParams } from "react-router";

import { api } from "../data/commands";
import { ErrorPanel } from "../data/error_panel";
import { notice, showErrorToast } from "../data/notices";
import { useScreenshots } from "../data/queries";
import { queryKeys } from "../data/query_keys";
import { Button } from "../ui/button";
import { ConfirmDialog } from "../ui/dialog";
import { Select } from "../ui/select";
import { Tooltip } from "../ui/tooltip";
import { AnnotationCanvas, type AnnotationTool } from "./annotation_canvas";
import { exportedSize, parseAnnotationDocument, type AnnotationDocument, type ScreenshotBackdrop } from "./annotation_document";
import { flattenToPng, pngBase64 } from "./annotation_draw";
import { useAnnotationHistory } from "./annotation_history";
import { AnnotationToolbar, annotationTools } from "./annotation_toolbar";
import { saveDelay } from "./in_place_save";
import { BackdropPopover } from "./backdrop_popover";

const exportScales = [
  { value: "1", label: "Full size" },
  { value: "0.75", label: "75%" },
  { value: "0.5", label: "50%" },
  { value: "0.25", label: "25%" },
];

const undecodable = { code: "Internal", message: "This image format can't be opened in the editor." };

function decodeImage(dataUrl: string): Promise<HTMLImageElement> {
  return new Promise((resolve, reject) => {
    const image = new Image();
    image.onload = () => resolve(image);
    image.onerror = () => reject(undecodable);
    image.src = dataUrl;
  });
}

function useLoadedImage(dataUrl: string | undefined) {
  const [state, setState] = useState<{ image: HTMLImageElement | null; error: unknown }>({ image: null, error: null });
  useEffect(() => {
    if (!dataUrl) return;
    let live = true;
    const image = new Image();
    image.onload = () => live && setState({ image, error: null });
    image.onerror = () => live && setState({ image: null, error: undecodable });
    image.src = dataUrl;
    return () => {
      live = false;
    };
  }, [dataUrl]);
  return state;
}

const withoutBackdrop = (document: AnnotationDocument): AnnotationDocument => ({ ...document, backdrop: null });

// Always at full size and without the backdrop: the backdrop stays in the document, and a picture an
// earlier save made is never shrunk again.
const inPlacePng = (image: HTMLImageElement, document: AnnotationDocument) => pngBase64(flattenToPng(image, withoutBackdrop(document), 1));

// The choices that stay while the editor moves from one screenshot to another.
interface ToolState {
  tool: AnnotationTool;
  setTool: (tool: AnnotationTool) => void;
  color: string;
  setColor: (color: string) => void;
  strokeWidth: number;
  setStrokeWidth: (width: number) => void;
  selectedId: string | null;
  setSelectedId: (id: string | null) => void;
  scale: number;
  setScale: (scale: number) => void;
}

export default function ScreenshotEditorScreen() {
  const { id = "" } = useParams();
  const [tool, setTool] = useState<AnnotationTool>("pen");
  const [color, setColor] = useState("#FF3B30");
  const [strokeWidth, setStrokeWidth] = useState(4);
  const [selectedId, setSelectedId] = useState<string | null>(null);
  const [scale, setScale] = useState(1);
  const tools = { tool, setTool, color, setColor, strokeWidth, setStrokeWidth, selectedId, setSelectedId, scale, setScale };
  // One editor per screenshot: its picture, history and pending save belong to that screenshot alone,
  // so moving to another one can never save or show one's picture as the other's.
  return <ScreenshotEditor key={id} id={id} tools={tools} />;
}

function ScreenshotEditor({ id, tools }: { id: string; tools: ToolState }) {
  const { tool, setTool, color, setColor, strokeWidth, setStrokeWidth, selectedId, setSelectedId, scale, setScale } = tools;
  const navigate = useNavigate();
  const client = useQueryClient();
  // The picture is read once, and again after a revert or a retry. After each in-place save the editor
  // takes up the saved picture with the document stored beside it: what was drawn is part of the
  // picture now, and the history starts again from there.
  const [loaded, setLoaded] = useState(false);
  const reloadAfter = useRef(0);
  const data = useQuery({
    queryKey: ["screenshots", "data", id],
    queryFn: () => api.getScreenshotData(id),
    retry: false,
    gcTime: 0,
    enabled: !loaded,
  });
  const list = useScreenshots(null);
  const record = list.data?.find((shot) => shot.id === id);
  const title = record?.title ?? "Screenshot";
  const isPng = record?.format === "png";
  const { image: firstImage, error: imageError } = useLoadedImage(data.data?.data_url);
  // The picture an in-place save wrote, with its size; it stands in for the first one once taken up.
  const [baked, setBaked] = useState<{ image: HTMLImageElement; width: number; height: number } | null>(null);
  const image = baked?.image ?? firstImage;
  const editor = useAnnotationHistory(parseAnnotationDocument(null));

  const [backdropPreview, setBackdropPreview] = useState<ScreenshotBackdrop | null | undefined>(undefined);
  const [busy, setBusy] = useState<"copy" | "save" | "revert" | null>(null);
  const [saving, setSaving] = useState(false);
  const [gesture, setGesture] = useState(false);
  const [textOpen, setTextOpen] = useState(false);
  const [failures, setFailures] = useState(0);
  const closed = useRef(false);
  const skipGuard = useRef(false);
  const running = useRef<{ document: AnnotationDocument; done: Promise<unknown> } | null>(null);
  const copied = useRef<AnnotationDocument | null>(null);
  // The first in-place save keeps the original beside the library; the loaded answer predates it.
  const [savedInPlace, setSavedInPlace] = useState(false);
  const hasOriginal = savedInPlace || data.data?.has_original === true;

  useEffect(() => {
    const answer = data.data;
    if (!answer || loaded || data.dataUpdatedAt < reloadAfter.current) return;
    editor.reset(parseAnnotationDocument(answer.document_json));
    setLoaded(true);
    // The editor's reset is stable in what it does; only a new answer matters here.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [data.data, data.dataUpdatedAt, loaded]);

  const reload = () => {
    reloadAfter.current = Date.now();
    if (loaded) setLoaded(false);
    else void data.refetch();
  };

  const doc = editor.doc;
  const shownBackdrop = backdropPreview !== undefined ? backdropPreview : (doc.backdrop ?? null);

  const saveInPlace = useCallback(async () => {
    if (!image) return;
    const document = editor.doc;
    setSaving(true);
    const done = api.saveAnnotatedScreenshot(id, inPlacePng(image, document), "replace", JSON.stringify(document));
    running.current = { document, done };
    try {
      await done;
      if (closed.current) return;
      editor.markSaved(document);
      setSavedInPlace(true);
      setFailures(0);
      notice.success("Screenshot updated", { description: title });
      await client.invalidateQueries({ queryKey: queryKeys.screenshotsRoot });
      await takeUpSaved(document);
    } catch (error) {
      if (closed.current) return;
      setFailures((count) => {
        if (count === 0) showErrorToast(error, "Couldn't save the screenshot");
        return count + 1;
      });
    } finally {
      running.current = null;
      if (!closed.current) setSaving(false);
    }
  }, [client, editor, id, image, title]);

  // Reads the saved screenshot back and starts the history on it, but only while the document is
  // still the one that was saved and nothing is being drawn or typed: a change made meanwhile stays
  // on the picture it was drawn on, and its own save brings the next reload.
  const takeUpSaved = async (saved: AnnotationDocument) => {
    try {
      const fresh = await api.getScreenshotData(id);
      const picture = await decodeImage(fresh.data_url);
      const now = latest.current;
      if (closed.current || now.doc !== saved || now.dirty || now.drawing) return;
      setBaked({ image: picture, width: fresh.width, height: fresh.height });
      editor.reset(parseAnnotationDocument(fresh.document_json));
    } catch (error) {
      // The file is saved; only showing it again failed, and the next save tries again.
      console.warn("the saved screenshot could not be read back", error);
    }
  };

  // The in-place save waits for a quiet moment: never during a drag, with a text entry open or while
  // the original is put back.
  const canSaveInPlace = isPng && editor.dirty && image !== null && !saving && !gesture && !textOpen && busy !== "revert";
  useEffect(() => {
    if (!canSaveInPlace) return;
    const timer = window.setTimeout(() => void saveInPlace(), saveDelay(failures));
    return () => window.clearTimeout(timer);
  }, [canSaveInPlace, doc, failures, saveInPlace]);

  // Closing the editor, or moving it to another screenshot, saves a change not yet saved at once, to
  // this screenshot, after any save still running.
  const latest = useRef({ isPng, dirty: editor.dirty, doc, image, title, drawing: false });
  latest.current = { isPng, dirty: editor.dirty, doc, image, title, drawing: gesture || textOpen };
  useEffect(
    () => () => {
      closed.current = true;
      const last = latest.current;
      if (!last.isPng || !last.dirty || !last.image || last.doc === copied.current) return;
      const before = running.current;
      if (before?.document === last.doc) return;
      const picture = last.image;
      void (before?.done.catch(() => undefined) ?? Promise.resolve())
        .then(() => api.saveAnnotatedScreenshot(id, inPlacePng(picture, last.doc), "replace", JSON.stringify(last.doc)))
        .then(
          () => notice.success("Screenshot updated", { description: last.title }),
          (error: unknown) => showErrorToast(error, "Couldn't save the screenshot"),
        );
    },
    [id],
  );

  const blocker = useBlocker(
    ({ currentLocation, nextLocation }) =>
      !isPng && editor.dirty && currentLocation.pathname !== nextLocation.pathname && !skipGuard.current,
  );

  const copy = async () => {
    if (!image || busy) return;
    setBusy("copy");
    try {
      await api.copyImageData(pngBase64(flattenToPng(image, doc, scale)));
      notice.success("Copied to clipboard");
    } catch (error) {
      showErrorToast(error, "Couldn't copy the image");
    } finally {
      if (!closed.current) setBusy(null);
    }
  };

  const saveCopy = async () => {
    if (!image || busy) return;
    setBusy("save");
    try {
      const saved = await api.saveAnnotatedScreenshot(id, pngBase64(flattenToPng(image, doc, scale)), "copy", JSON.stringify(doc));
      editor.markSaved(doc);
      // The copy took these changes; the picture they were drawn on stays as it was.
      copied.current = doc;
      await client.invalidateQueries({ queryKey: queryKeys.screenshotsRoot });
      notice.success("Saved as a new screenshot", { description: saved.title });
      skipGuard.current = true;
      navigate(`/screenshots/${encodeURIComponent(saved.id)}/edit`, { replace: true });
    } catch (error) {
      showErrorToast(error, "Couldn't save the screenshot");
    } finally {
      if (!closed.current) setBusy(null);
    }
  };

  const revert = async () => {
    setBusy("revert");
    try {
      await api.saveAnnotatedScreenshot(id, "", "revert");
      // What was drawn is dropped with the picture it was drawn on; the file is read again.
      editor.reset(parseAnnotationDocument(null));
      setBaked(null);
      setSavedInPlace(false);
      reload();
      notice.success("Original restored", { description: title });
      await client.invalidateQueries({ queryKey: queryKeys.screenshotsRoot });
    } catch (error) {
      showErrorToast(error, "Couldn't restore the original");
    } finally {
      if (!closed.current) setBusy(null);
    }
  };

  // The editor's keys, for the whole window; typing in a field never reaches them.
  const keys = useRef<(event: KeyboardEvent) => void>(() => undefined);
  keys.current = (event: KeyboardEvent) => {
    const target = event.target as HTMLElement | null;
    if (target && (target.tagName === "INPUT" || target.tagName === "TEXTAREA" || target.isContentEditable)) return;
    const mod = event.ctrlKey || event.metaKey;
    const key = event.key.toLowerCase();
    if (mod) {
      if (key === "z") {
        event.preventDefault();
        if (event.shiftKey) editor.redo();
        else editor.undo();
      } else if (key === "c" && image && !busy) {
        event.preventDefault();
        void copy();
      } else if (key === "s") {
        event.preventDefault();
        void saveCopy();
      }
      return;
    }
    if ((event.key === "Backspace" || event.key === "Delete") && selectedId) {
      event.preventDefault();
      editor.removeShape(selectedId);
      setSelectedId(null);
    } else if (event.key === "Escape" && selectedId) {
      setSelectedId(null);
    } else if (!event.altKey) {
      const chosen = annotationTools.find((entry) => entry.key.toLowerCase() === key);
      if (chosen) setTool(chosen.id);
    }
  };
  useEffect(() => {
    const listener = (event: KeyboardEvent) => keys.current(event);
    window.addEventListener("keydown", listener);
    return () => window.removeEventListener("keydown", listener);
  }, []);

  const loadError = data.error ?? imageError;
  const size = baked ?? (data.data ? { width: data.data.width, height: data.data.height } : null);
  const exported = image ? exportedSize({ width: image.naturalWidth, height: image.naturalHeight }, doc, scale) : null;
  let statusLine = "";
  if (size) {
    statusLine = `${size.width} × ${size.height}`;
    if (exported && (exported.width !== size.width || exported.height !== size.height)) {
      statusLine += ` · exports ${exported.width} × ${exported.height}`;
    }
    if (isPng) statusLine += saving ? " · saving…" : editor.dirty ? "" : " · saved";
    else if (editor.dirty) statusLine += " · unsaved changes";
  }
  const manualDisabled = !image || busy !== null;

  return (
    <div className="flex h-full min-h-[480px] flex-col gap-3 p-3">
      <header className="card-surface flex h-[52px] shrink-0 items-center gap-2 px-2">
        <Button size="sm" variant="ghost" aria-label="Back to screenshots" onClick={() => navigate("/screenshots")}>
          <ArrowLeft aria-hidden />
          Back
        </Button>
        <div className="min-w-0 flex-1">
          <h1 className="truncate text-[14px] font-semibold">{title}</h1>
          <p className="truncate text-[11.5px] text-muted-foreground" data-testid="annotation-status">
            {statusLine}
          </p>
        </div>
        <Select className="w-[116px]" aria-label="Export size" value={String(scale)} options={exportScales} onValueChange={(value) => setScale(Number(value))} />
        <BackdropPopover
          backdrop={shownBackdrop}
          onPreview={(backdrop) => setBackdropPreview(backdrop)}
          onCommit={(backdrop) => {
            setBackdropPreview(undefined);
            editor.commit((current) => ({ ...current, backdrop }));
          }}
        />
        <Tooltip content="Undo (Ctrl+Z)">
          <Button size="icon-sm" variant="ghost" aria-label="Undo" disabled={!editor.canUndo} onClick={editor.undo}>
            <Undo2 aria-hidden />
          </Button>
        </Tooltip>
        <Tooltip content="Redo (Ctrl+Shift+Z)">
          <Button size="icon-sm" variant="ghost" aria-label="Redo" disabled={!editor.canRedo} onClick={editor.redo}>
            <Redo2 aria-hidden />
          </Button>
        </Tooltip>
        {doc.crop && (
          <Button size="sm" variant="ghost" onClick={() => editor.commit((current) => ({ ...current, crop: null }))}>
            Reset crop
          </Button>
        )}
        {isPng && hasOriginal && (
          <Button size="sm" variant="ghost" loading={busy === "revert"} disabled={busy !== null || saving} onClick={revert}>
            <RotateCcw aria-hidden />
            Revert to Original
          </Button>
        )}
        <Button size="sm" loading={busy === "copy"} disabled={manualDisabled} onClick={copy}>
          <Copy aria-hidden />
          Copy
        </Button>
        <Button size="sm" variant="primary" loading={busy === "save"} disabled={manualDisabled} onClick={saveCopy}>
          <Save aria-hidden />
          {isPng ? "Save a Copy" : "Save"}
        </Button>
      </header>
      {loadError ? (
        <ErrorPanel error={loadError} onRetry={reload} />
      ) : (
        <div className="flex min-h-0 flex-1 gap-3">
          <AnnotationToolbar
            tool={tool}
            onTool={(next) => {
              setTool(next);
              setSelectedId(null);
            }}
            color={color}
            onColor={setColor}
            strokeWidth={strokeWidth}
            onStrokeWidth={setStrokeWidth}
          />
          <AnnotationCanvas
            image={image}
            editor={editor}
            tool={tool}
            color={color}
            strokeWidth={strokeWidth}
            selectedId={selectedId}
            onSelect={setSelectedId}
            onToolDone={() => setTool("select")}
            backdrop={shownBackdrop}
            onGestureChange={setGesture}
            onTextEntryChange={setTextOpen}
          />
        </div>
      )}
      <ConfirmDialog
        open={blocker.state === "blocked"}
        onOpenChange={(open) => {
          if (!open) blocker.reset?.();
        }}
        title="Discard your annotations?"
        description="You have changes that haven't been saved or copied."
        confirmLabel="Discard Annotations"
        cancelLabel="Keep Editing"
        onConfirm={() => blocker.proceed?.()}
      />
    </div>
  );
}
