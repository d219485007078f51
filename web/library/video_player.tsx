// The web view's own media element with controls of ours: seek bar, play, volume, time and full
// screen, keyboard control inside the player and, when asked, from the whole window.

import { AlertTriangle, LoaderCircle, Maximize, Minimize, Pause, Play, Volume1, Volume2, VolumeX } from "lucide-react";
import { useCallback, useEffect, useImperativeHandle, useRef, useState, type KeyboardEvent, type ReactNode, type Ref } from "react";

import { formatDuration } from "../data/format";
import { notice } from "../data/notices";
import { Button } from "../ui/button";
import { cn } from "../ui/cn";
import { useReleasedMediaRef } from "../ui/media_release";
import { Slider } from "../ui/slider";
import { Tooltip } from "../ui/tooltip";
import {
  clampSeek,
  keepsKeysSelector,
  mediaErrorMessage,
  playerDuration,
  playerKeyAction,
  setVolume as volumeFor,
  toggleMute,
  type PlayerKeyAction,
  type VolumeState,
} from "./player_logic";

export interface VideoPlayerHandle {
  video: HTMLVideoElement | null;
  play: () => void;
  pause: () => void;
  toggle: () => void;
  seek: (seconds: number) => void;
  seekBy: (seconds: number) => void;
  focus: () => void;
  toggleFullscreen: () => void;
}

const controlsLingerMs = 2500;

function ControlButton({ label, onClick, children }: { label: string; onClick: () => void; children: ReactNode }) {
  return (
    <Tooltip content={label}>
      <button
        type="button"
        aria-label={label}
        onClick={onClick}
        className="inline-flex size-8 items-center justify-center rounded-full text-white hover:bg-white/15 focus-visible:outline-2 focus-visible:outline-white [&_svg]:size-4"
      >
        {children}
      </button>
    </Tooltip>
  );
}

export function VideoPlayer({
  ref,
  src,
  poster,
  title,
  startTime,
  fallbackDuration,
  autoPlay = false,
  globalShortcuts = false,
  seekStep = 5,
  className,
  onTimeUpdate,
  onDurationChange,
  onPlayingChange,
  onError,
  errorAction,
}: {
  ref?: Ref<VideoPlayerHandle>;
  src: string | null;
  poster?: string | null;
  title?: string;
  startTime?: number | null;
  fallbackDuration?: number;
  autoPlay?: boolean;
  globalShortcuts?: boolean;
  seekStep?: number;
  className?: string;
  onTimeUpdate?: (seconds: number) => void;
  onDurationChange?: (seconds: number) => void;
  onPlayingChange?: (playing: boolean) => void;
  onError?: (message: string) => void;
  errorAction?: { label: string; onClick: () => void };
}) {
  const regionRef = useRef<HTMLDivElement>(null);
  const videoRef = useRef<HTMLVideoElement>(null);
  const videoElement = useReleasedMediaRef(videoRef);
  const [error, setError] = useState<string | null>(null);
  const [duration, setDuration] = useState(0);
  const [time, setTime] = useState(0);
  const [playing, setPlaying] = useState(false);
  const [metadataLoaded, setMetadataLoaded] = useState(false);
  const [loading, setLoading] = useState(false);
  const [volume, setVolumeState] = useState<VolumeState>({ volume: 1, muted: false });
  const [fullscreen, setFullscreen] = useState(false);
  const [active, setActive] = useState(false);
  const [dragging, setDragging] = useState(false);
  const [focusInside, setFocusInside] = useState(false);
  const appliedStart = useRef<number | null>(null);
  const activityTimer = useRef<number | undefined>(undefined);
  const draggingRef = useRef(false);
  draggingRef.current = dragging;

  const latest = useRef({ onTimeUpdate, onDurationChange, onPlayingChange, onError, fallbackDuration });
  latest.current = { onTimeUpdate, onDurationChange, onPlayingChange, onError, fallbackDuration };

  // A new source starts over.
  useEffect(() => {
    const message = src ? null : mediaErrorMessage(null);
    setError(message);
    if (message) latest.current.onError?.(message);
    setDuration(0);
    setTime(0);
    setPlaying(false);
    setMetadataLoaded(false);
    setLoading(!!src);
    appliedStart.current = null;
  }, [src]);

  const showActivity = useCallback(() => {
    setActive(true);
    window.clearTimeout(activityTimer.current);
    activityTimer.current = window.setTimeout(() => setActive(false), controlsLingerMs);
  }, []);
  useEffect(() => () => window.clearTimeout(activityTimer.current), []);

  const updateDuration = () => {
    const next = playerDuration(videoRef.current?.duration ?? Number.NaN, latest.current.fallbackDuration);
    setDuration(next);
    latest.current.onDurationChange?.(next);
  };

  const seek = useCallback((seconds: number) => {
    const video = videoRef.current;
    if (!video) return;
    const target = clampSeek(seconds, video.duration);
    video.currentTime = target;
    setTime(target);
    latest.current.onTimeUpdate?.(target);
  }, []);
  const seekBy = useCallback((delta: number) => seek((videoRef.current?.currentTime ?? 0) + delta), [seek]);

  const play = useCallback(() => {
    videoRef.current?.play().catch(() => undefined);
  }, []);
  const pause = useCallback(() => videoRef.current?.pause(), []);
  const toggle = useCallback(() => {
    const video = videoRef.current;
    if (!video) return;
    if (video.paused || video.ended) {
      video.play().catch(() => undefined);
    } else {
      video.pause();
    }
  }, []);

  const toggleFullscreen = useCallback(() => {
    if (document.fullscreenElement) {
      void document.exitFullscreen().catch(() => undefined);
      return;
    }
    const region = regionRef.current;
    if (region && document.fullscreenEnabled) {
      region.requestFullscreen().catch(() => notice.error("Full screen isn't available in this window"));
      return;
    }
    const video = videoRef.current as (HTMLVideoElement & { webkitEnterFullscreen?: () => void }) | null;
    if (video?.webkitEnterFullscreen) {
      video.webkitEnterFullscreen();
      return;
    }
    notice.error("Full screen isn't available in this window");
  }, []);

  useEffect(() => {
    const onChange = () => setFullscreen(document.fullscreenElement === regionRef.current && !!regionRef.current);
    document.addEventListener("fullscreenchange", onChange);
    return () => document.removeEventListener("fullscreenchange", onChange);
  }, []);

  const applyVolume = (next: VolumeState) => {
    const video = videoRef.current;
    if (video) {
      video.volume = next.volume;
      video.muted = next.muted;
    }
    setVolumeState(next);
  };

  useImperativeHandle(
    ref,
    () => ({
      video: videoRef.current,
      play,
      pause,
      toggle,
      seek,
      seekBy,
      focus: () => regionRef.current?.focus(),
      toggleFullscreen,
    }),
    [play, pause, toggle, seek, seekBy, toggleFullscreen],
  );

  // The start time, once the metadata is there, once per distinct value.
  useEffect(() => {
    if (!metadataLoaded || startTime === null || startTime === undefined || !Number.isFinite(startTime)) return;
    if (appliedStart.current === startTime) return;
    appliedStart.current = startTime;
    seek(startTime);
  }, [metadataLoaded, startTime, seek]);

  // While playing the display follows every frame, unless the seek bar is being dragged.
  useEffect(() => {
    if (!playing) return;
    let frame = 0;
    const step = () => {
      const video = videoRef.current;
      if (video && !draggingRef.current) setTime(video.currentTime);
      frame = requestAnimationFrame(step);
    };
    frame = requestAnimationFrame(step);
    return () => cancelAnimationFrame(frame);
  }, [playing]);

  const perform = useCallback(
    (action: PlayerKeyAction) => {
      if (action === "fullscreen") {
        toggleFullscreen();
        return;
      }
      if (action === "toggle") toggle();
      if (action === "back") seekBy(-seekStep);
      if (action === "forward") seekBy(seekStep);
      if (action === "mute") {
        setVolumeState((current) => {
          const next = toggleMute(current);
          const video = videoRef.current;
          if (video) {
            video.volume = next.volume;
            video.muted = next.muted;
          }
          return next;
        });
      }
      showActivity();
    },
    [toggle, seekBy, seekStep, showActivity, toggleFullscreen],
  );

  const actionFor = (event: KeyboardEvent | globalThis.KeyboardEvent, target: Element | null) => {
    const region = regionRef.current;
    const keepsKeys = !!target && target !== region && !!target.closest(keepsKeysSelector);
    const control = target?.closest("button, a[href]");
    const buttonOrLink = !!control && control !== region;
    return playerKeyAction(event, { keepsKeys, buttonOrLink });
  };

  const onRegionKey = (event: KeyboardEvent<HTMLDivElement>) => {
    const action = actionFor(event, event.target as Element);
    if (!action) return;
    event.preventDefault();
    event.stopPropagation();
    perform(action);
  };

  useEffect(() => {
    if (!globalShortcuts) return;
    const onKey = (event: globalThis.KeyboardEvent) => {
      const target = event.target instanceof Element ? event.target : null;
      if (target && regionRef.current?.contains(target)) return;
      if (document.querySelector('[role="dialog"], [role="alertdialog"], [role="menu"]')) return;
      const action = actionFor(event, target);
      if (!action) return;
      event.preventDefault();
      perform(action);
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
    // actionFor reads refs only, so it need not bind the listener again.
  }, [globalShortcuts, perform]);

  const retry = () => {
    if (!src) return;
    setError(null);
    setLoading(true);
    videoRef.current?.load();
  };

  const showControls = !error && (!playing || active || focusInside || dragging);
  const forceHours = duration >= 3600;
  const shownVolume = volume.muted ? 0 : volume.volume;
  const VolumeIcon = volume.muted || volume.volume === 0 ? VolumeX : volume.volume < 0.5 ? Volume1 : Volume2;

  return (
    <div
      ref={regionRef}
      role="region"
      tabIndex={0}
      aria-label={title ? `Video player: ${title}` : "Video player"}
      aria-keyshortcuts="Space ArrowLeft ArrowRight M F"
      onKeyDown={onRegionKey}
      onPointerMove={showActivity}
      onPointerLeave={() => {
        window.clearTimeout(activityTimer.current);
        setActive(false);
      }}
      onFocus={(event) => setFocusInside(event.target.matches(":focus-visible"))}
      onBlur={(event) => {
        if (!event.currentTarget.contains(event.relatedTarget as Node | null)) setFocusInside(false);
      }}
      className={cn(
        "group/player relative overflow-hidden bg-black outline-none focus-visible:ring-2 focus-visible:ring-ring",
        fullscreen ? "size-full" : "aspect-video rounded-xl",
        playing && !showControls && "cursor-none",
        className,
      )}
    >
      <video
        ref={videoElement}
        src={src ?? undefined}
        poster={poster ?? undefined}
        preload="auto"
        playsInline
        autoPlay={autoPlay}
        className="size-full object-contain"
        onClick={toggle}
        onLoadedMetadata={() => {
          setMetadataLoaded(true);
          updateDuration();
        }}
        onDurationChange={updateDuration}
        onLoadedData={() => setLoading(false)}
        onCanPlay={() => setLoading(false)}
        onWaiting={() => setLoading(true)}
        onPlay={() => {
          setPlaying(true);
          latest.current.onPlayingChange?.(true);
        }}
        onPlaying={() => setLoading(false)}
        onPause={() => {
          setPlaying(false);
          latest.current.onPlayingChange?.(false);
        }}
        onEnded={() => {
          setPlaying(false);
          latest.current.onPlayingChange?.(false);
        }}
        onSeeked={(event) => {
          if (!draggingRef.current) setTime(event.currentTarget.currentTime);
        }}
        onTimeUpdate={(event) => {
          const now = event.currentTarget.currentTime;
          if (!draggingRef.current) setTime(now);
          latest.current.onTimeUpdate?.(now);
        }}
        onError={(event) => {
          if (!src) return;
          const message = mediaErrorMessage(event.currentTarget.error?.code ?? 0);
          setError(message);
          setLoading(false);
          latest.current.onError?.(message);
        }}
      />

      {!playing && !loading && !error && (
        <button
          type="button"
          aria-label="Play"
          tabIndex={-1}
          onClick={play}
          className="absolute top-1/2 left-1/2 flex size-16 -translate-x-1/2 -translate-y-1/2 items-center justify-center rounded-full bg-black/55 text-white backdrop-blur-md hover:bg-black/70"
        >
          <Play className="size-7 translate-x-0.5 fill-white" aria-hidden />
        </button>
      )}
      {loading && !error && (
        <LoaderCircle
          className="absolute top-1/2 left-1/2 size-8 -translate-x-1/2 -translate-y-1/2 animate-spin text-white"
          role="img"
          aria-label="Loading video"
        />
      )}

      {error && (
        <div role="alert" className="absolute inset-0 flex flex-col items-center justify-center gap-2 bg-black/80 p-6 text-center text-white">
          <AlertTriangle className="size-7 text-warning" aria-hidden />
          <p className="text-[15px] font-semibold">This video can't be played</p>
          <p className="max-w-[28rem] text-[12.5px] text-white/75">{error}</p>
          <div className="mt-2 flex gap-2">
            {src && (
              <Button size="sm" onClick={retry}>
                Try Again
              </Button>
            )}
            {errorAction && (
              <Button size="sm" onClick={errorAction.onClick}>
                {errorAction.label}
              </Button>
            )}
          </div>
        </div>
      )}

      {!error && (
        <div
          className={cn(
            "absolute inset-x-0 bottom-0 bg-gradient-to-t from-black/75 to-transparent px-3 pt-8 pb-2 transition-opacity duration-200",
            showControls ? "opacity-100" : "pointer-events-none opacity-0",
          )}
        >
          <Slider
            overVideo
            thumbLabel="Seek"
            min={0}
            max={duration > 0 ? duration : 1}
            step={0.01}
            disabled={duration <= 0}
            value={[Math.min(time, duration > 0 ? duration : 1)]}
            onValueChange={([value]) => {
              setDragging(true);
              if (value !== undefined) seek(value);
            }}
            onValueCommit={() => setDragging(false)}
            onKeyDown={(event) => {
              const back = event.key === "ArrowLeft" || event.key === "ArrowDown";
              const forward = event.key === "ArrowRight" || event.key === "ArrowUp";
              if (!back && !forward) return;
              event.preventDefault();
              event.stopPropagation();
              seekBy(back ? -seekStep : seekStep);
              showActivity();
            }}
            className="[&_[role=slider]]:size-3"
          />
          <div className="mt-1 flex items-center gap-1 text-white">
            <ControlButton label={playing ? "Pause" : "Play"} onClick={toggle}>
              {playing ? <Pause className="fill-white" /> : <Play className="fill-white" />}
            </ControlButton>
            <ControlButton
              label={volume.muted || volume.volume === 0 ? "Unmute" : "Mute"}
              onClick={() => applyVolume(toggleMute(volume))}
            >
              <VolumeIcon />
            </ControlButton>
            <Slider
              overVideo
              thumbLabel="Volume"
              min={0}
              max={1}
              step={0.05}
              value={[shownVolume]}
              onValueChange={([value]) => applyVolume(volumeFor(value ?? 0))}
              className="hidden w-20 sm:flex"
            />
            <span className="tabular ml-2 text-[12px] text-white/90">
              {formatDuration(time, forceHours)} / {formatDuration(duration, forceHours)}
            </span>
            <span className="flex-1" />
            <ControlButton label={fullscreen ? "Exit Full Screen" : "Full Screen"} onClick={toggleFullscreen}>
              {fullscreen ? <Minimize /> : <Maximize />}
            </ControlButton>
          </div>
        </div>
      )}
    </div>
  );
}
