// The preview: the recording on its styled frame with crop and zoom, the separate camera, the titles,
// captions, key labels and marks over it, the crop frame while adjusting, the sound and music while
// playing, and the panel shown when the file cannot be played.

import { useQuery } from "@tanstack/react-query";
import {
  useCallback,
  useEffect,
  useLayoutEffect,
  useMemo,
  useRef,
  useState,
  type CSSProperties,
  type ReactNode,
  type RefObject,
} from "react";
import { useNavigate } from "react-router";

import { api } from "../data/commands";
import { fileUrl } from "../data/file_url";
import { notice, showErrorToast } from "../data/notices";
import { queryKeys } from "../data/query_keys";
import type { Rect, Recording, ZoomSegment } from "../data/types";
import { Badge } from "../ui/badge";
import { Button } from "../ui/button";
import { useReleasedMediaRef } from "../ui/media_release";
import type { CameraEdits } from "./camera";
import { CameraLayer, ScreenBox, useLayoutAt, type CameraScene } from "./camera_layer";
import { cameraScene } from "./camera_layout";
import { CropFrame } from "./crop_frame";
import { FrameBackdrop } from "./frame_backdrop";
import type { Edit, VideoRegion } from "./edit";
import { pillIndex } from "./keystroke_pills";
import { MarkHandles, ZoomAimLayer } from "./mark_handles";
import { CaptionOverlay, KeystrokePills, MarksOverlay } from "./overlays";
import { usePlayheadTime, type Playhead } from "./playhead";
import { usePreviewMedia, useTimeMap, type PreviewMedia } from "./preview_media";
import { speechStretches } from "./preview_sound";
import { backgroundCss, fitBox, stageFrame, stageStyle, zoomRectAt } from "./stage";
import { cutAt } from "./time_map";
import { ScrubLayer, type ScrubPictures, type ScrubState } from "./scrub_pictures";

const titleScale = { small: 0.035, medium: 0.05, large: 0.075 };
const titlePlace: Record<string, CSSProperties> = {
  top: { top: "8%" },
  center: { top: "50%", transform: "translateY(-50%)" },
  bottom: { bottom: "8%" },
};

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
  playing: boolean;
  // Whether the settings allow blurring the camera's background.
  blurOn: boolean;
  onPaused: () => void;
  onCameraPreview: (camera: CameraEdits) => void;
  onCameraCommit: () => void;
  // Set while the playhead is dragged, when small pictures stand in for the video.
  scrub: ScrubState;
  scrubPictures: ScrubPictures | null;
  onFirstPicture: () => void;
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

// Titles on the picture box, sized from its height as the export sizes them from the output's.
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
        <div key={title.id} className="pointer-events-none absolute inset-x-0 flex justify-center" style={titlePlace[title.position]}>
          <span
            className="text-center font-semibold whitespace-pre-wrap text-white"
            style={{
              fontSize: `max(9px, ${titleScale[title.size] * 100}cqh)`,
              padding: "0.4em 0.7em",
              borderRadius: "0.35em",
              background: "rgb(0 0 0 / 0.7)",
              maxWidth: "86%",
              overflowWrap: "anywhere",
            }}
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

// A sentence shown once per visit: a feature the preview keeps quiet about when it fails, but whose
// command this build does not have.
function useTellOnce() {
  const told = useRef(new Set<string>());
  return useCallback((key: string, title: string, message: string) => {
    if (told.current.has(key)) return;
    told.current.add(key);
    notice.info(title, { description: message });
  }, []);
}

// The recording's speech, in exported time, for lowering the music: its levels are read once and the
// stretches worked out again only when the duck's threshold or the exported timeline changes.
function useSpeech(recording: Recording, edit: Edit, map: ReturnType<typeof useTimeMap>, tellOnce: ReturnType<typeof useTellOnce>) {
  const hasVoice = (recording.audio_enabled || recording.microphone_enabled) && !edit.mute;
  const threshold = edit.music?.duck?.threshold_db ?? null;
  const levels = useQuery({
    queryKey: queryKeys.levels(recording.id),
    queryFn: () => api.getAudioLevels(recording.id),
    enabled: threshold !== null && hasVoice,
    staleTime: Infinity,
    gcTime: Infinity,
    retry: false,
  });
  const error = levels.error as { code?: string; message?: string } | null;
  useEffect(() => {
    if (error?.code === "NotSupported" && error.message) tellOnce("levels", "The music isn't lowered under the voice in the preview", error.message);
  }, [error, tellOnce]);
  return useMemo(
    () => (threshold !== null && hasVoice && levels.data ? speechStretches(levels.data.levels_db, levels.data.window_seconds, threshold, map) : []),
    [threshold, hasVoice, levels.data, map],
  );
}

function useKeystrokePills(recording: Recording) {
  const track = recording.keystroke_track;
  const shown = track?.shown === true;
  const labels = useQuery({
    queryKey: queryKeys.keystrokes(recording.id),
    queryFn: () => api.getKeystrokeLabels(recording.id),
    enabled: shown,
  });
  const hidden = track?.hidden;
  return useMemo(() => (shown && labels.data && labels.data.labels.length > 0 ? pillIndex(labels.data.labels, hidden ?? []) : null), [shown, labels.data, hidden]);
}

export function Preview(props: PreviewProps) {
  const { recording, edit, playhead, videoRef, failed, cropEditing, captionsOn } = props;
  const navigate = useNavigate();
  const area = useRef<HTMLDivElement>(null);
  const size = useSize(area);
  const [natural, setNatural] = useState({ width: recording.width, height: recording.height });
  const track = recording.camera_track;
  const camera = track ? edit.camera : null;
  // With the camera as its own track the screen plays without it, and without sound: the sound comes
  // from the recording's file beside it.
  const source = fileUrl(camera ? String(track!.screen_path) : (recording.edit_file_path ?? recording.file_path), recording.updated_at);
  const companionSource = camera ? fileUrl(recording.file_path, recording.updated_at) : null;

  useEffect(() => {
    if (!source) props.onFailed();
    // Only a missing address counts here; the element reports its own failures.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [source]);

  const companionRef = useRef<HTMLAudioElement>(null);
  const cameraRef = useRef<HTMLVideoElement>(null);
  const musicRef = useRef<HTMLAudioElement>(null);
  const videoElement = useReleasedMediaRef(videoRef);
  const companionElement = useReleasedMediaRef(companionRef);
  const musicElement = useReleasedMediaRef(musicRef);
  const cameraCase = camera !== null;
  const media = useMemo<PreviewMedia>(
    () => ({
      video: videoRef,
      sound: cameraCase ? companionRef : videoRef,
      followers: cameraCase ? [cameraRef, companionRef] : [],
      music: musicRef,
    }),
    [videoRef, cameraCase],
  );
  const tellOnce = useTellOnce();
  const map = useTimeMap(edit);
  const speech = useSpeech(recording, edit, map, tellOnce);
  const controls = usePreviewMedia(media, edit, map, speech);
  const pills = useKeystrokePills(recording);

  const picture = { width: natural.width || recording.width || 16, height: natural.height || recording.height || 9 };
  const frame = cropEditing ? null : stageFrame(edit, recording.keystroke_track?.shown === true);
  const stage = frame ? stageStyle(picture, edit.crop, frame) : null;
  const naturalAspect = picture.width / picture.height || 16 / 9;
  const box = fitBox(size.width, size.height, stage?.aspect ?? naturalAspect);
  const crop = edit.crop ?? { x: 0, y: 0, width: 1, height: 1 };
  const scene: CameraScene | null = useMemo(() => {
    if (!stage || !camera) return null;
    const placed = cameraScene(picture, edit.crop, edit.frame ? stage.layout : null);
    return { ...placed, frameRadius: edit.frame?.radius ?? 0, frameShadow: edit.frame?.shadow ?? 0 };
    // The scene changes with the picture's size, the crop and the frame only.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [stage?.layout.outputWidth, stage?.layout.outputHeight, stage?.layout.videoX, stage?.layout.videoY, camera !== null, picture.width, picture.height, edit.crop, edit.frame]);

  const videoStyle: CSSProperties = stage
    ? {
        left: `${(-crop.x / crop.width) * 100}%`,
        top: `${(-crop.y / crop.height) * 100}%`,
        width: `${100 / crop.width}%`,
        height: `${100 / crop.height}%`,
      }
    : { inset: 0, width: "100%", height: "100%" };
  const scrubLayer = props.scrubPictures ? (
    <ScrubLayer pictures={props.scrubPictures} scrub={props.scrub} playhead={playhead} videoRef={videoRef} style={videoStyle} />
  ) : null;

  const video = (
    <video
      ref={videoElement}
      src={source ?? undefined}
      muted={edit.mute || cameraCase}
      playsInline
      preload="metadata"
      onClick={props.onTogglePlay}
      onLoadedMetadata={(event) => {
        const element = event.currentTarget;
        setNatural({ width: element.videoWidth, height: element.videoHeight });
        props.onMetadata(element.duration, element.videoWidth, element.videoHeight);
        // Another file (the camera switched to or from its own track) starts where the playhead is.
        if (Math.abs(element.currentTime - playhead.get()) > 0.05) element.currentTime = playhead.get();
      }}
      onSeeked={() => {
        props.onSeeked();
        controls.handlers.onSeekedMedia();
      }}
      onLoadedData={props.onFirstPicture}
      onSeeking={controls.handlers.onSeeking}
      onPlay={controls.handlers.onPlay}
      onPause={() => {
        controls.handlers.onPause();
        props.onPaused();
      }}
      onRateChange={controls.handlers.onRateChange}
      onTimeUpdate={controls.handlers.onTimeUpdate}
      onError={props.onFailed}
      className="absolute block max-w-none"
      style={videoStyle}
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
    const picturePart = (
      <div className="absolute inset-0" style={{ containerType: "size" }}>
        <ZoomLayer zooms={edit.zooms} playhead={playhead} shown={!props.editedMark && !props.aimedZoom}>
          {video}
          {scrubLayer}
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
        {pills && <KeystrokePills index={pills} playhead={playhead} pictureHeight={picture.height * crop.height} />}
        {props.aimedZoom && <ZoomAimLayer zoom={props.aimedZoom} onAim={props.onAim} />}
      </div>
    );
    content = (
      <div className="absolute overflow-hidden" style={outer} data-testid="editor-stage">
        {image && <FrameBackdrop image={image} />}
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
        {camera && scene ? (
          <CameraStage
            {...props}
            camera={camera}
            scene={scene}
            cameraRef={cameraRef}
            onFollowerMetadata={controls.onFollowerMetadata}
            tellOnce={tellOnce}
          >
            {picturePart}
          </CameraStage>
        ) : (
          <div className="absolute overflow-hidden" style={clip}>
            {picturePart}
          </div>
        )}
        <Titles edit={edit} playhead={playhead} />
        {edit.captions && captionsOn && <CaptionOverlay track={edit.captions} playhead={playhead} outputHeight={layout.outputHeight} />}
      </div>
    );
  } else {
    content = (
      <div className="absolute" style={{ left: box.left, top: box.top, width: box.width, height: box.height, containerType: "size" }}>
        {video}
        {scrubLayer}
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
      {companionSource && (
        <audio ref={companionElement} src={companionSource} preload="auto" hidden muted={edit.mute} data-role="companion" onLoadedMetadata={controls.onFollowerMetadata} />
      )}
      {edit.music && !failed && (
        <audio ref={musicElement} src={fileUrl(edit.music.path) ?? undefined} preload="auto" hidden data-role="music" onLoadedMetadata={controls.onMusicMetadata} />
      )}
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

// The picture on the camera layout's screen rect, and the camera over it.
function CameraStage({
  children,
  camera,
  scene,
  cameraRef,
  onFollowerMetadata,
  tellOnce,
  ...props
}: PreviewProps & {
  children: ReactNode;
  camera: CameraEdits;
  scene: CameraScene;
  cameraRef: RefObject<HTMLVideoElement | null>;
  onFollowerMetadata: () => void;
  tellOnce: ReturnType<typeof useTellOnce>;
}) {
  const { state, covered } = useLayoutAt(props.playhead, camera, scene, props.edit.start);
  const onUnavailable = useCallback((message: string) => tellOnce("blur", "The camera's blur isn't shown in the preview", message), [tellOnce]);
  return (
    <>
      <ScreenBox state={state} scene={scene}>
        {children}
      </ScreenBox>
      <CameraLayer
        recording={props.recording}
        camera={camera}
        scene={scene}
        state={state}
        covered={covered}
        cameraRef={cameraRef}
        movable={!props.cropEditing && !props.editedMark && !props.aimedZoom}
        blurStill={props.blurOn && Boolean(camera.background_blur) && !props.playing}
        playhead={props.playhead}
        onMetadata={onFollowerMetadata}
        onPreview={props.onCameraPreview}
        onCommit={props.onCameraCommit}
        onUnavailable={onUnavailable}
      />
    </>
  );
}
