// The separate camera on the preview: placed by the layout at the playhead, dragged and resized by
// hand while it stands as placed, and shown blurred behind the person while paused.

import { useEffect, useMemo, useRef, useState, type CSSProperties, type ReactNode, type RefObject } from "react";

import { api } from "../data/commands";
import { fileUrl } from "../data/file_url";
import type { Recording } from "../data/types";
import { useReleasedMediaRef } from "../ui/media_release";
import { usePointerDrag } from "../ui/pointer_drag";
import { layoutAt, resizeCamera, type CameraEdits } from "./camera";
import { cameraRect, layoutState, layoutStretches, moveCamera, type Box, type LayoutState } from "./camera_layout";
import { usePlayheadTime, type Playhead } from "./playhead";

export interface CameraScene {
  width: number;
  height: number;
  screen: Box;
  frameRadius: number;
  frameShadow: number;
}

const round = (value: number) => Math.round(value * 100) / 100;

// The layout at the playhead as text, so that only a change of it repaints the stage.
export function useLayoutAt(playhead: Playhead, camera: CameraEdits, scene: CameraScene, trimStart: number): { state: LayoutState; covered: boolean } {
  const stretches = useMemo(() => layoutStretches(camera.layouts), [camera.layouts]);
  const text = usePlayheadTime(playhead, (t) => {
    const state = layoutState(t, { ...scene, camera, trimStart }, stretches);
    const box = (b: Box) => [round(b.x), round(b.y), round(b.w), round(b.h)];
    return JSON.stringify([box(state.screen), box(state.camera), round(state.radius), round(state.opacity), round(state.border), round(state.shadow), layoutAt(camera.layouts, t) !== null]);
  });
  return useMemo(() => {
    const [s, c, radius, opacity, border, shadow, covered] = JSON.parse(text) as [number[], number[], number, number, number, number, boolean];
    const box = ([x, y, w, h]: number[]) => ({ x: x!, y: y!, w: w!, h: h! });
    return { state: { screen: box(s), camera: box(c), radius, opacity, border, shadow }, covered };
  }, [text]);
}

const percentBox = (box: Box, width: number, height: number): CSSProperties => ({
  left: `${(box.x / width) * 100}%`,
  top: `${(box.y / height) * 100}%`,
  width: `${(box.w / width) * 100}%`,
  height: `${(box.h / height) * 100}%`,
});

// The recording's picture on the layout's screen rect, with the frame's corners and shadow on that rect.
export function ScreenBox({ state, scene, children }: { state: LayoutState; scene: CameraScene; children: ReactNode }) {
  const { screen } = state;
  const shorter = Math.min(screen.w, screen.h);
  const radius = Math.min(shorter / 2, Math.min(0.25, Math.max(0, scene.frameRadius)) * shorter);
  const s = Math.min(1, Math.max(0, scene.frameShadow));
  const cqh = (pixels: number) => `${((pixels / scene.height) * 100).toFixed(3)}cqh`;
  return (
    <div
      className="absolute overflow-hidden"
      style={{
        ...percentBox(screen, scene.width, scene.height),
        borderRadius: screen.w > 0 && screen.h > 0 ? `${(radius / screen.w) * 100}% / ${(radius / screen.h) * 100}%` : undefined,
        boxShadow: s > 0 ? `0 ${cqh(0.03 * shorter * s)} ${cqh(0.05 * shorter * s)} rgb(0 0 0 / ${0.55 * s})` : undefined,
      }}
    >
      {children}
    </div>
  );
}

function useBlurStill(
  recordingId: string,
  blur: CameraEdits["background_blur"],
  enabled: boolean,
  playhead: Playhead,
  onUnavailable: (message: string) => void,
): string | null {
  const [still, setStill] = useState<string | null>(null);
  const blurKey = blur ? JSON.stringify(blur) : "";
  const report = useRef(onUnavailable);
  report.current = onUnavailable;
  useEffect(() => {
    setStill(null);
    if (!enabled || !blur) return;
    let timer = 0;
    let asked = 0;
    // Each change of the time starts the wait again and drops an answer still on its way.
    const ask = () => {
      window.clearTimeout(timer);
      asked += 1;
      const mine = asked;
      setStill(null);
      timer = window.setTimeout(() => {
        api
          .previewCameraBlur(recordingId, playhead.get(), JSON.parse(blurKey))
          .then((image) => {
            if (mine === asked) setStill(image);
          })
          .catch((error: { code?: string; message?: string }) => {
            if (error?.code === "NotSupported" && error.message) report.current(error.message);
          });
      }, 250);
    };
    ask();
    const stop = playhead.subscribe(ask);
    return () => {
      asked += 1;
      window.clearTimeout(timer);
      stop();
    };
    // The blur is read through its text, so an equal blur does not ask again.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [enabled, blurKey, recordingId, playhead]);
  return still;
}

export interface CameraLayerProps {
  recording: Recording;
  camera: CameraEdits;
  scene: CameraScene;
  state: LayoutState;
  covered: boolean;
  cameraRef: RefObject<HTMLVideoElement | null>;
  movable: boolean;
  blurStill: boolean;
  playhead: Playhead;
  onMetadata: () => void;
  onPreview: (camera: CameraEdits) => void;
  onCommit: () => void;
  onUnavailable: (message: string) => void;
}

export function CameraLayer(props: CameraLayerProps) {
  const { recording, camera, scene, state, covered } = props;
  const source = fileUrl(String(recording.camera_track?.camera_path ?? ""), recording.updated_at);
  const cameraElement = useReleasedMediaRef(props.cameraRef);
  const still = useBlurStill(recording.id, camera.background_blur, props.blurStill, props.playhead, props.onUnavailable);
  const box = state.camera;
  const radius = Math.min(state.radius, box.w / 2, box.h / 2);
  const cqh = (pixels: number) => `${((pixels / scene.height) * 100).toFixed(3)}cqh`;
  const shadows: string[] = [];
  if (state.border > 0.25) shadows.push(`0 0 0 ${cqh(0.92 * state.border)} white`);
  if (state.shadow > 0.001) {
    const length = Math.min(box.w, box.h) + 2 * state.border;
    shadows.push(`0 ${cqh(0.03 * length * state.shadow)} ${cqh(0.05 * length * state.shadow)} rgb(0 0 0 / ${0.55 * state.shadow})`);
  }
  const movable = props.movable && state.opacity >= 1 && !covered;

  const handlers = usePointerDrag<boolean, CameraEdits>({
    area: "[data-testid=editor-stage]",
    begin: () => (movable ? camera : null),
    move: (resize, start, dx, dy) => {
      const { placement } = start;
      if (!resize) {
        props.onPreview(moveCamera(start, placement.x + dx, placement.y + dy, scene.width, scene.height));
        return;
      }
      // The corner grows the camera by twice the larger movement, in output pixels.
      const rect = cameraRect(scene.width, scene.height, placement, start.shape);
      const d = 2 * Math.max(dx * scene.width, dy * scene.height);
      props.onPreview(resizeCamera(start, (rect.h + (d * rect.h) / Math.max(1, rect.w)) / Math.min(scene.width, scene.height)));
    },
    end: props.onCommit,
  });
  const corners = box.w > 0 && box.h > 0 ? `${(radius / box.w) * 100}% / ${(radius / box.h) * 100}%` : undefined;
  const mirrored: CSSProperties | undefined = camera.mirror ? { transform: "scaleX(-1)" } : undefined;

  return (
    <div
      className={movable ? "absolute cursor-move" : "pointer-events-none absolute"}
      style={{ ...percentBox(box, scene.width, scene.height), opacity: state.opacity, borderRadius: corners, boxShadow: shadows.join(", ") || undefined }}
      role={movable ? "button" : undefined}
      aria-label={movable ? "Camera. Drag to move it; drag the corner to resize." : undefined}
      data-testid="camera-layer"
      {...handlers(false)}
    >
      <div className="absolute inset-0 overflow-hidden" style={{ borderRadius: corners }}>
        <video
          ref={cameraElement}
          src={source ?? undefined}
          muted
          playsInline
          preload="auto"
          onLoadedMetadata={props.onMetadata}
          className="absolute inset-0 size-full object-cover"
          style={mirrored}
        />
        {still && <img src={still} alt="" className="absolute inset-0 size-full object-cover" style={mirrored} />}
      </div>
      {movable && (
        <span
          role="button"
          aria-label="Resize the camera"
          {...handlers(true)}
          className="absolute right-0 bottom-0 size-3.5 translate-1/4 cursor-nwse-resize rounded-full border-2 border-white bg-primary"
        />
      )}
    </div>
  );
}
