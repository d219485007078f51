// The "Camera" tab: the camera of a separate camera track, placed, styled, laid out over time and blurred.

import { Plus, Trash2 } from "lucide-react";

import { useSettings } from "../data/settings";
import { Button } from "../ui/button";
import { Select } from "../ui/select";
import { Switch } from "../ui/switch";
import { Tooltip } from "../ui/tooltip";
import { addLayout, defaultCamera, layoutAt, resizeCamera, setLayoutTimes, type CameraEdits, type CameraLayout } from "./camera";
import { editsEqual } from "./edit";
import { Hint, PanelSection, PercentSlider, secondsText, TimeField, ValueSlider } from "./fields";
import { switchRowClass, type TabProps } from "./panel_props";
import { usePlayheadTime, type Playhead } from "./playhead";
import { TurnOnInSettings } from "./settings_link";

const layoutNames: Record<CameraLayout["kind"], string> = {
  overlay: "Overlay",
  camera_full: "Camera full",
  side_by_side: "Side by side",
  screen_only: "Screen only",
};

const layoutKinds = [
  { value: "camera_full", label: "Camera", tip: "The camera fills the picture — for intros and outros." },
  { value: "side_by_side", label: "Side by side", tip: "Screen in two thirds, camera in the other third." },
  { value: "screen_only", label: "Screen only", tip: "The camera is hidden." },
] as const;

// What the playhead's place allows: the layout there, and whether a new one fits.
function LayoutButtons({
  camera,
  trimStart,
  trimEnd,
  playhead,
  onLayouts,
}: {
  camera: CameraEdits;
  trimStart: number;
  trimEnd: number;
  playhead: Playhead;
  onLayouts: (layouts: CameraLayout[]) => void;
}) {
  const now = usePlayheadTime(playhead, (t) => layoutAt(camera.layouts, t)?.kind ?? "overlay");
  const fits = usePlayheadTime(playhead, (t) => addLayout(camera.layouts, t, "camera_full", trimStart, trimEnd) !== null);
  return (
    <>
      <Hint>
        Now: {layoutNames[now]}. Add a layout at the playhead; anywhere without one shows the camera as placed above.
      </Hint>
      <div className="flex flex-wrap gap-1">
        {layoutKinds.map((kind) => (
          <Tooltip key={kind.value} content={fits ? kind.tip : "Move the playhead to a stretch without a layout, at least 0.5 s long."}>
            <span>
              <Button
                size="xs"
                disabled={!fits}
                onClick={() => {
                  const next = addLayout(camera.layouts, playhead.get(), kind.value, trimStart, trimEnd);
                  if (next) onLayouts(next);
                }}
              >
                {kind.label}
              </Button>
            </span>
          </Tooltip>
        ))}
      </div>
    </>
  );
}

export function CameraTab({ recording, edit, playhead, onApply, onPreview, onCommit }: TabProps) {
  const { settings } = useSettings();
  const blurOn = (settings?.on_device as Record<string, unknown> | undefined)?.background_blur === true;
  if (!recording.camera_track) {
    return (
      <PanelSection title="Burned-in camera">
        <Hint>
          This recording's camera is part of the screen picture: it was recorded without a separate camera track. It can't be moved, and its
          background can't be blurred — a camera burned into a recording is never processed. Turn on “Keep the camera as its own track” in
          Settings › Camera for the next recording.
        </Hint>
      </PanelSection>
    );
  }
  const asRecorded = defaultCamera(recording.camera_track, recording.width, recording.height);
  const camera = edit.camera;
  if (!camera) {
    return (
      <PanelSection title="Burned-in camera">
        <Hint>
          This edit uses the recording exactly as captured, with the camera where it was recorded. Nothing about the camera can be changed while
          it's burned in.
        </Hint>
        <Button size="sm" onClick={() => onApply({ ...edit, camera: asRecorded })}>
          <Plus aria-hidden /> Edit the camera
        </Button>
      </PanelSection>
    );
  }
  const set = (change: Partial<CameraEdits>, preview = false) => (preview ? onPreview : onApply)({ ...edit, camera: { ...camera, ...change } });
  const { layouts: _layouts, transition: _transition, ...placed } = camera;
  const { layouts: _l, transition: _t, ...recorded } = asRecorded;
  const layouts = [...camera.layouts].sort((a, b) => a.start - b.start);
  return (
    <>
      <PanelSection title="Placement">
        <Hint>Drag the camera on the preview to move it, and its corner to resize it. It stays where you put it on the frame while the screen zooms.</Hint>
        <div className="flex gap-1.5">
          <Button size="xs" disabled={editsEqual(placed, recorded)} onClick={() => set({ ...asRecorded, layouts: camera.layouts, transition: camera.transition })}>
            As recorded
          </Button>
          {!recording.zoomed && (
            <Button size="xs" title="Export the recording as it was captured, with the camera burned in where it was recorded" onClick={() => onApply({ ...edit, camera: null })}>
              Use burned-in camera
            </Button>
          )}
        </div>
        <PercentSlider label="Size" value={camera.placement.size} min={8} max={60} onPreview={(size) => onPreview({ ...edit, camera: resizeCamera(camera, size) })} onCommit={onCommit} />
        <Hint>Height, as a share of the video's shorter side.</Hint>
        <Select
          aria-label="Shape"
          value={camera.shape}
          options={[
            { value: "circle", label: "Circle" },
            { value: "rounded_rectangle", label: "Rounded rectangle" },
            { value: "square", label: "Square" },
          ]}
          onValueChange={(shape) => set({ shape })}
        />
        <label className={switchRowClass}>
          <span>Border</span>
          <Switch checked={camera.border} onCheckedChange={(border) => set({ border })} />
        </label>
        <PercentSlider label="Shadow" value={camera.shadow} onPreview={(shadow) => set({ shadow }, true)} onCommit={onCommit} />
        <label className={switchRowClass}>
          <span>
            Mirror
            <Hint>Flip left and right, like a mirror.</Hint>
          </span>
          <Switch checked={camera.mirror} onCheckedChange={(mirror) => set({ mirror })} />
        </label>
      </PanelSection>
      <PanelSection title="Layouts">
        <LayoutButtons camera={camera} trimStart={edit.start} trimEnd={edit.end} playhead={playhead} onLayouts={(next) => set({ layouts: next })} />
        {layouts.length === 0 && <Hint>No layouts: the camera is the overlay throughout.</Hint>}
        {layouts.map((layout, index) => (
          <div key={`${layout.start}-${index}`} className="flex flex-col gap-1.5 rounded-lg bg-muted/60 p-2">
            <div className="flex items-center gap-1">
              <Select
                aria-label="Layout"
                className="flex-1"
                value={layout.kind === "overlay" ? "screen_only" : layout.kind}
                options={layoutKinds.map(({ value, label }) => ({ value, label }))}
                onValueChange={(kind) => set({ layouts: layouts.map((entry, i) => (i === index ? { ...entry, kind: kind as typeof entry.kind } : entry)) })}
              />
              {layout.kind === "side_by_side" && (
                <Select
                  aria-label="Side"
                  value={layout.side}
                  options={[
                    { value: "left", label: "Left" },
                    { value: "right", label: "Right" },
                  ]}
                  onValueChange={(side) => set({ layouts: layouts.map((entry, i) => (i === index ? { ...entry, side: side as "left" | "right" } : entry)) })}
                />
              )}
              <Button size="icon-sm" variant="ghost" aria-label="Remove layout" onClick={() => set({ layouts: layouts.filter((_, i) => i !== index) })}>
                <Trash2 aria-hidden />
              </Button>
            </div>
            <div className="flex gap-2">
              <TimeField
                label="Start"
                value={layout.start}
                check={(value) => (value < edit.start || value >= layout.end ? "Before its end, inside the trim." : null)}
                onCommit={(start) => set({ layouts: setLayoutTimes(layouts, index, start, layout.end, edit.start, edit.end) })}
              />
              <TimeField
                label="End"
                value={layout.end}
                check={(value) => (value <= layout.start || value > edit.end ? "After its start, inside the trim." : null)}
                onCommit={(end) => set({ layouts: setLayoutTimes(layouts, index, layout.start, end, edit.start, edit.end) })}
              />
            </div>
          </div>
        ))}
        <ValueSlider
          label="Transition"
          value={camera.transition}
          text={secondsText(camera.transition, "Cut")}
          max={1}
          step={0.1}
          onPreview={(transition) => set({ transition }, true)}
          onCommit={onCommit}
        />
        <Hint>How long a change of layout eases. 0 cuts straight across.</Hint>
      </PanelSection>
      <PanelSection title="Blur the background">
        <label className={switchRowClass}>
          <span>
            Blur the background
            <Hint>Finds you in the camera picture on this computer; nothing leaves it.</Hint>
          </span>
          <Switch
            checked={Boolean(camera.background_blur)}
            disabled={!blurOn && !camera.background_blur}
            onCheckedChange={(on) => {
              const { background_blur: _blur, ...rest } = camera;
              onApply({ ...edit, camera: on ? { ...rest, background_blur: { strength: 0.6, quality: "balanced" } } : rest });
            }}
          />
        </label>
        {!blurOn && (
          <>
            <Hint>
              {camera.background_blur
                ? "This camera is set to be blurred, but background blur is off in Settings, so the export is refused until you turn it on there or switch the blur off here."
                : "It's off until you turn it on in Settings."}
            </Hint>
            <Button size="xs" asChild>
              <TurnOnInSettings />
            </Button>
          </>
        )}
        {blurOn && camera.background_blur && (
          <>
            <PercentSlider
              label="Strength"
              value={camera.background_blur.strength}
              min={5}
              step={5}
              onPreview={(strength) => set({ background_blur: { ...camera.background_blur!, strength: Math.max(0.05, strength) } }, true)}
              onCommit={onCommit}
            />
            <Select
              aria-label="Edge quality"
              value={camera.background_blur.quality}
              options={[
                { value: "balanced", label: "Balanced" },
                { value: "accurate", label: "Accurate (slower export)" },
              ]}
              onValueChange={(quality) => set({ background_blur: { ...camera.background_blur!, quality } })}
            />
            <Hint>Shown on the preview while it's paused. Only this camera track is blurred — never a camera burned into the recording.</Hint>
          </>
        )}
      </PanelSection>
    </>
  );
}

