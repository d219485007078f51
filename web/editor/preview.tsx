// The preview: the recording on its styled frame with crop and zoom, the titles over it, the crop frame
// while adjusting, and the panel shown when the file cannot be played.

import {
  useEffect,
  useLayoutEffect,
  useRef,
  useState,
  type CSSProperties,
  type PointerEvent,
  type ReactNode,
  type RefObject,
} from "react";
import { useNavigate } from "react-router";

import { api } from "../data/commands";
import { fileUrl } from "../data/file_url";
import { showErrorToast } from "../data/notices";
import type { Rect, Recording, ZoomSegment } from "../data/types";
import { Badge } from "../ui/badge";
import { Button } from "../ui/button";
import type { Edit, VideoRegion } from "./edit";
import { MarkHandles, ZoomAimLayer } from "./mark_handles";
import { CaptionOverlay, MarksOverlay } from "./overlays";
import { usePlayheadTime, type Playhead } from "./playhead";
import { cutAt } from "./time_map";
import { backgroundCss, cssUrl, fitBox, stageFrame, stageStyle, zoomRectAt } from "./stage";
import { capturePointer } from "../ui/pointer_capture";

const titleSizes = { small: "3.2cqh", medium: "4.6cqh", large: "6.4cqh" };
const titleAlign = { top: "flex-start", center: "center", bottom: "flex-end" };

export interface PreviewProps {
  recording: Recording;
  edit: Edit;
  playhead: Playhead;
  videoRef: RefObject<HTMLVideoElement | null>;
  failed: boolean;
  cropEditing: boolean;
  captionsOn: boolean;
  editedMark: VideoRegion | null;
  aimedZoom: ZoomSegment | null;
  onMarkPreview: (mark: VideoRegion) => void;
  onMarkCommit: () => void;
  onAim: (point: { x: number; y: number }) => void;
  onTogglePlay: () => void;
  onMetadata: (duration: number, width: number, height: number) => void;
  onSeeked: () => void;
  onFailed: () => void;
  onCropPreview: (crop: Rect) => void;
  onCropCommit: () => void;
}

function useSize(ref: RefObject<HTMLElement | null>) {
  const [size, setSize] = useState({ width: 0, height: 0 });
  useLayoutEffect(() => {
    const element = ref.current;
    if (!element) return;
    const observer = new ResizeObserver(([entry]) => {
      if (entry) setSize({ width: entry.contentRect.width, height: entry.contentRect.height });
    });
    observer.observe(element);
    return () => observer.disconnect();
  }, [ref]);
  return size;
}

const clampCrop = (crop: Rect): Rect => {
  const width = Math.min(1, Math.max(0.1, crop.width));
  const height = Math.min(1, Math.max(0.1, crop.height));
  return {
    x: Math.min(1 - width, Math.max(0, crop.x)),
    y: Math.min(1 - height, Math.max(0, crop.y)),
    width,
    height,
  };
};

function CropFrame({
  crop,
  editing,
  onPreview,
  onCommit,
}: {
  crop: Rect;
  editing: boolean;
  onPreview: (crop: Rect) => void;
  onCommit: () => void;
}) {
  const drag = useRef<{ corner: string | null; x: number; y: number; crop: Rect; box: DOMRect } | null>(null);
  const start = (corner: string | null) => (event: PointerEvent<HTMLElement>) => {
    if (!editing || event.button !== 0) return;
    event.stopPropagation();
    const box = (event.currentTarget.closest("[data-crop-area]") as HTMLElement).getBoundingClientRect();
    capturePointer(event.currentTarget, event.pointerId);
    drag.current = { corner, x: event.clientX, y: event.clientY, crop, box };
  };
  const move = (event: PointerEvent<HTMLElement>) => {
    const state = drag.current;
    if (!state) return;
    const dx = (event.clientX - state.x) / state.box.width;
    const dy = (event.clientY - state.y) / state.box.height;
    const c = state.crop;
    let next = { ...c };
    if (!state.corner) next = { ...c, x: c.x + dx, y: c.y + dy };
    else {
      if (state.corner.includes("l")) {
        const x = Math.min(c.x + c.width - 0.1, Math.max(0, c.x + dx));
        next.width = c.x + c.width - x;
        next.x = x;
      } else next.width = Math.min(1 - c.x, Math.max(0.1, c.width + dx));
      if (state.corner.includes("t")) {
        const y = Math.min(c.y + c.height - 0.1, Math.max(0, c.y + dy));
        next.height = c.y + c.height - y;
        next.y = y;
      } else next.height = Math.min(1 - c.y, Math.max(0.1, c.height + dy));
    }
    onPreview(clampCrop(next));
  };
  const end = () => {
    if (!drag.current) return;
    drag.current = null;
    onCommit();
  };
  const nudge = (event: React.KeyboardEvent) => {
    const step = event.shiftKey ? 0.05 : 0.01;
    const moves: Record<string, [number, number]> = {
      ArrowLeft: [-step, 0],
      ArrowRight: [step, 0],
      ArrowUp: [0, -step],
      ArrowDown: [0, step],
    };
    const delta = moves[event.key];
    if (!delta || !editing) return;
    event.preventDefault();
    onPreview(clampCrop({ ...crop, x: crop.x + delta[0], y: crop.y + delta[1] }));
    onCommit();
  };
  const dim = editing ? "rgb(0 0 0 / 0.6)" : "rgb(0 0 0 / 0.45)";
  return (
    <div className="pointer-events-none absolute inset-0" data-crop-area>
      <div
        role={editing ? "group" : undefined}
        tabIndex={editing ? 0 : -1}
        aria-label={editing ? "Crop area. Drag to move, drag corners to resize, arrow keys to nudge." : undefined}
        onKeyDown={nudge}
        onPointerDown={start(null)}
        onPointerMove={move}
        onPointerUp={end}
        onPointerCancel={end}
        onLostPointerCapture={end}
        className={editing ? "pointer-events-auto absolute cursor-move" : "absolute"}
        style={{
          left: `${crop.x * 100}%`,
          top: `${crop.y * 100}%`,
          width: `${crop.width * 100}%`,
          height: `${crop.height * 100}%`,
          boxShadow: `0 0 0 9999px ${dim}`,
          border: editing ? "2px solid white" : "2px dashed rgb(255 255 255 / 0.7)",
        }}
      >
        {editing &&
          ["tl", "tr", "bl", "br"].map((corner) => (
            <span
              key={corner}
              onPointerDown={start(corner)}
              onPointerMove={move}
              onPointerUp={end}
              onPointerCancel={end}
              onLostPointerCapture={end}
              className="absolute size-4 rounded-sm bg-white"
              style={{
                left: corner.includes("l") ? -8 : undefined,
                right: corner.includes("r") ? -8 : undefined,
                top: corner.includes("t") ? -8 : undefined,
                bottom: corner.includes("b") ? -8 : undefined,
                cursor: corner === "tl" || corner === "br" ? "nwse-resize" : "nesw-resize",
              }}
            />
          ))}
      </div>
    </div>
  );
}

function Titles({ edit, playhead }: { edit: Edit; playhead: Playhead }) {
  // Only a change of which titles show repaints them.
  const key = usePlayheadTime(playhead, (t) =>
    edit.titles
      .filter((title) => title.start <= t && t < title.end && !cutAt(edit.cuts, t))
      .map((title) => title.id)
      .join(","),
  );
  const ids = new Set(key.split(","));
  const shown = edit.titles.filter((title) => ids.has(title.id));
  return (
    <>
      {shown.map((title) => (
        <div
          key={title.id}
          className="pointer-events-none absolute inset-[6%] flex justify-center"
          style={{ alignItems: titleAlign[title.position] }}
        >
          <span
            className="rounded-lg bg-black/65 px-[1.2em] py-[0.5em] text-center font-semibold whitespace-pre-wrap text-white"
            style={{ fontSize: titleSizes[title.size] }}
          >
            {title.text}
          </span>
        </div>
      ))}
    </>
  );
}

// The layer that moves in on a zoom; the only part of the stage that follows the playhead each frame.
function ZoomLayer({ zooms, playhead, shown, children }: { zooms: Edit["zooms"]; playhead: Playhead; shown: boolean; children: ReactNode }) {
  const transform = usePlayheadTime(playhead, (t) => {
    const zoom = shown ? zoomRectAt(zooms, t) : null;
    return zoom ? `scale(${1 / zoom.width}) translate(${-zoom.x * 100}%, ${-zoom.y * 100}%)` : "";
  });
  return (
    <div className="absolute inset-0" style={transform ? { transformOrigin: "0 0", transform } : undefined}>
      {children}
    </div>
  );
}

export function Preview(props: PreviewProps) {
  const { recording, edit, playhead, videoRef, failed, cropEditing, captionsOn } = props;
  const navigate = useNavigate();
  const area = useRef<HTMLDivElement>(null);
  const size = useSize(area);
  const [natural, setNatural] = useState({ width: recording.width, height: recording.height });
  const source = fileUrl(recording.edit_file_path ?? recording.file_path, recording.updated_at);

  useEffect(() => {
    if (!source) props.onFailed();
    // Only a missing address counts here; the element reports its own failures.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [source]);

  const picture = { width: natural.width || recording.width || 16, height: natural.height || recording.height || 9 };
  const frame = cropEditing ? null : stageFrame(edit, recording.keystroke_track?.shown === true);
  const stage = frame ? stageStyle(picture, edit.crop, frame) : null;
  const naturalAspect = picture.width / picture.height || 16 / 9;
  const box = fitBox(size.width, size.height, stage?.aspect ?? naturalAspect);
  const crop = edit.crop ?? { x: 0, y: 0, width: 1, height: 1 };

  const video = (
    <video
      ref={videoRef}
      src={source ?? undefined}
      muted={edit.mute}
      playsInline
      preload="metadata"
      onClick={props.onTogglePlay}
      onLoadedMetadata={(event) => {
        const element = event.currentTarget;
        setNatural({ width: element.videoWidth, height: element.videoHeight });
        props.onMetadata(element.duration, element.videoWidth, element.videoHeight);
      }}
      onSeeked={props.onSeeked}
      onError={props.onFailed}
      className="absolute block max-w-none"
      style={
        stage
          ? {
              left: `${(-crop.x / crop.width) * 100}%`,
              top: `${(-crop.y / crop.height) * 100}%`,
              width: `${100 / crop.width}%`,
              height: `${100 / crop.height}%`,
            }
          : { inset: 0, width: "100%", height: "100%" }
      }
    />
  );

  let content;
  if (stage && frame) {
    const { layout } = stage;
    const pct = (value: number, total: number) => `${(value / total) * 100}%`;
    const outer: CSSProperties = {
      left: box.left,
      top: box.top,
      width: box.width,
      height: box.height,
      background: backgroundCss(frame.background),
      containerType: "size",
    };
    const clip: CSSProperties = {
      left: pct(layout.videoX, layout.outputWidth),
      top: pct(layout.videoY, layout.outputHeight),
      width: pct(layout.videoWidth, layout.outputWidth),
      height: pct(layout.videoHeight, layout.outputHeight),
      borderRadius: `${(stage.radius / layout.videoWidth) * 100}% / ${(stage.radius / layout.videoHeight) * 100}%`,
      boxShadow: stage.shadowCss ?? undefined,
    };
    const image = frame.background.kind === "image" ? frame.background : null;
    const imageUrl = image ? fileUrl(image.path) : null;
    content = (
      <div className="absolute overflow-hidden" style={outer} data-testid="editor-stage">
        {image && imageUrl && (
          <div
            className="pointer-events-none absolute inset-0 bg-center bg-no-repeat"
            style={{
              backgroundImage: cssUrl(imageUrl),
              backgroundSize: image.fit === "fit" ? "contain" : "cover",
              filter: image.blur > 0 ? `blur(${Math.min(1, image.blur) * 5}cqmin)` : undefined,
            }}
          />
        )}
        {layout.bezel > 0 && (
          <div
            className="absolute"
            style={{
              left: pct(layout.videoX - layout.bezel, layout.outputWidth),
              top: pct(layout.videoY - layout.bezel, layout.outputHeight),
              width: pct(layout.videoWidth + 2 * layout.bezel, layout.outputWidth),
              height: pct(layout.videoHeight + 2 * layout.bezel, layout.outputHeight),
              borderRadius: stage.radius + layout.bezel,
              background: "#121214",
              boxShadow: `inset 0 0 0 1.5px #3a3a40${stage.shadowCss ? `, ${stage.shadowCss}` : ""}`,
            }}
          />
        )}
        <div className="absolute overflow-hidden" style={clip}>
          <ZoomLayer zooms={edit.zooms} playhead={playhead} shown={!props.editedMark && !props.aimedZoom}>
            {video}
            <div
              className="pointer-events-none absolute"
              style={{
                left: `${(-crop.x / crop.width) * 100}%`,
                top: `${(-crop.y / crop.height) * 100}%`,
                width: `${100 / crop.width}%`,
                height: `${100 / crop.height}%`,
              }}
            >
              <MarksOverlay marks={edit.regions} playhead={playhead} width={picture.width} height={picture.height} alwaysId={props.editedMark?.id} />
              {props.editedMark && (
                <div className="pointer-events-auto absolute inset-0">
                  <MarkHandles mark={props.editedMark} onPreview={props.onMarkPreview} onCommit={props.onMarkCommit} />
                </div>
              )}
            </div>
          </ZoomLayer>
          {props.aimedZoom && <ZoomAimLayer zoom={props.aimedZoom} onAim={props.onAim} />}
        </div>
        <Titles edit={edit} playhead={playhead} />
        {edit.captions && captionsOn && <CaptionOverlay track={edit.captions} playhead={playhead} outputHeight={layout.outputHeight} />}
      </div>
    );
  } else {
    content = (
      <div className="absolute" style={{ left: box.left, top: box.top, width: box.width, height: box.height, containerType: "size" }}>
        {video}
        {(cropEditing || edit.crop) && (
          <CropFrame crop={crop} editing={cropEditing} onPreview={props.onCropPreview} onCommit={props.onCropCommit} />
        )}
        <Titles edit={edit} playhead={playhead} />
      </div>
    );
  }

  return (
    <div
      ref={area}
      className="relative min-h-[220px] flex-1 overflow-hidden rounded-xl bg-[#0b0b0e] shadow-[inset_0_0_0_1px_rgb(255_255_255/0.06)]"
    >
      {content}
      {edit.mute && (
        <Badge variant="dark" className="absolute top-2.5 left-2.5">
          Muted in export
        </Badge>
      )}
      {failed && (
        <div role="alert" className="absolute inset-0 flex flex-col items-center justify-center gap-2 bg-[#0b0b0e] p-6 text-center text-white">
          <p className="text-[15px] font-semibold">Couldn't load this video</p>
          <p className="max-w-[28rem] text-[12.5px] text-white/70">
            The file may be damaged, or it's outside the folders kovane capture can read.
          </p>
          <div className="mt-2 flex gap-2">
            <Button size="sm" onClick={() => navigate(-1)}>
              Go Back
            </Button>
            <Button
              size="sm"
              onClick={() => api.revealRecording(recording.id).catch((error) => showErrorToast(error, "Couldn't show the file in the file manager"))}
            >
              Show in File Manager
            </Button>
          </div>
        </div>
      )}
    </div>
  );
}
