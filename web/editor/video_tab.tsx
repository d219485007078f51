// The "Video" tab: trim, crop, speed with its regions, the drawn cursor and zooms.

import { Crosshair, Plus, Trash2 } from "lucide-react";

import { api } from "../data/commands";
import { notice, showErrorToast } from "../data/notices";
import { useSettings } from "../data/settings";
import { Button } from "../ui/button";
import { SegmentedControl } from "../ui/segmented_control";
import { Select } from "../ui/select";
import { Slider } from "../ui/slider";
import { Switch } from "../ui/switch";
import { Tooltip } from "../ui/tooltip";
import {
  applyIntensity,
  currentIntensity,
  intensityFromSettings,
  zoomIntensities,
  zoomIntoCrop,
  cropShapes,
  limits,
  newZoom,
  overallSpeeds,
  regionSpeeds,
  setZoomStrength,
  strengthCap,
  strengthFromWidth,
  widenForLessMotion,
  zoomsOverlap,
  type Edit,
} from "./edit";
import { CursorSection } from "./cursor_section";
import { Hint, PanelSection, TimeField } from "./fields";
import { switchRowClass, type TabProps } from "./panel_props";
import { PlayheadTime } from "./playhead";
import { newSpeedRegion, round1, speedRegionsOverlap } from "./time_map";

// The crop shape a crop shows as: a ratio within 0.01, "Original" without a crop, else "Custom".
export function cropShapeOf(crop: Edit["crop"], videoAspect: number): string {
  if (!crop) return "none";
  const ratio = (crop.width * videoAspect) / crop.height;
  return cropShapes.find((shape) => Math.abs(shape.ratio - ratio) <= 0.01)?.id ?? "custom";
}

export function cropForShape(ratio: number, videoAspect: number) {
  return ratio >= videoAspect
    ? { x: 0, y: (1 - videoAspect / ratio) / 2, width: 1, height: videoAspect / ratio }
    : { x: (1 - ratio / videoAspect) / 2, y: 0, width: ratio / videoAspect, height: 1 };
}

export function VideoTab(props: TabProps & { cropEditing: boolean; onCropEditingChange: (editing: boolean) => void }) {
  const { edit, duration, playhead, recording, onApply } = props;
  const { settings, patch } = useSettings();
  const lessMotion = Boolean(settings?.recording.less_motion);
  const intensity = currentIntensity(edit.zooms) ?? intensityFromSettings(lessMotion, settings?.recording.zoom_intensity as string | undefined);
  const intensityHint =
    intensity === "custom"
      ? "Set by hand with the sliders below. Pick a name to set every zoom here to it."
      : `${zoomIntensities.find((entry) => entry.id === intensity)!.hint} Sets every zoom here, and the ones suggested next.`;
  const suggest = async () => {
    try {
      const reply = await api.suggestZooms(recording.id);
      if (!reply.has_track) {
        notice.info("No cursor movement was recorded", {
          description: "Zooms are suggested from where you clicked. Recordings made before this was switched on can't be zoomed automatically.",
        });
      } else if (reply.zooms.length === 0) {
        notice.info("Nothing to zoom into", { description: "No clicks close enough together to be worth a camera move." });
      } else {
        props.onAimZoom?.(null);
        onApply((current) => ({ ...current, zooms: reply.zooms.map((zoom) => zoomIntoCrop(zoom, current.crop)) }));
        const count = reply.zooms.length;
        notice.success(`${count} ${count === 1 ? "zoom" : "zooms"} suggested`, { description: "Adjust or delete any of them below." });
      }
    } catch (error) {
      showErrorToast(error, "Couldn't suggest zooms");
    }
  };
  const aspect = recording.width > 0 && recording.height > 0 ? recording.width / recording.height : 16 / 9;
  const shape = cropShapeOf(edit.crop, aspect);
  const shapeOptions = [
    { value: "none", label: "Original" },
    ...cropShapes.map((entry) => ({ value: entry.id, label: entry.id })),
    ...(shape === "custom" ? [{ value: "custom", label: "Custom" }] : []),
  ];
  const durationText = `${duration.toFixed(1)}s.`;

  const addRegion = () => {
    const t = Math.min(Math.max(playhead.get(), edit.start), edit.end);
    const region = newSpeedRegion(t, edit.end, edit.speed_regions);
    if (!region) {
      notice.warning("No room for a speed region here", {
        description: "Move the playhead outside the other regions, with at least 0.2 s before the next one or the end.",
      });
      return;
    }
    onApply({ ...edit, speed_regions: [...edit.speed_regions, region].sort((a, b) => a.start - b.start) });
  };
  const setRegion = (index: number, change: Partial<Edit["speed_regions"][number]>) =>
    onApply({
      ...edit,
      speed_regions: edit.speed_regions
        .map((region, i) => (i === index ? { ...region, ...change } : region))
        .sort((a, b) => a.start - b.start),
    });

  const addZoom = () => {
    const t = Math.min(Math.max(playhead.get(), edit.start), Math.max(edit.start, edit.end - 0.5));
    let zoom = newZoom(t, edit.end);
    if (lessMotion) zoom = widenForLessMotion([zoom])[0]!;
    const zooms = [...edit.zooms, zoom].sort((a, b) => a.start - b.start);
    if (zoomsOverlap(zooms)) {
      notice.warning("There's already a zoom here", { description: "Move the playhead outside it, or change that one instead." });
      return;
    }
    onApply({ ...edit, zooms });
    props.onAimZoom?.(zooms.indexOf(zoom), zooms);
  };
  const setZoom = (index: number, zoom: Edit["zooms"][number], preview = false) => {
    const next = { ...edit, zooms: edit.zooms.map((entry, i) => (i === index ? zoom : entry)) };
    if (preview) props.onPreview(next);
    else onApply(next);
  };

  return (
    <>
      <PanelSection
        title="Trim"
        action={
          <Button size="xs" variant="ghost" disabled={!(edit.start > 0 || edit.end < duration)} onClick={() => onApply({ ...edit, start: 0, end: duration })}>
            Reset
          </Button>
        }
      >
        <div className="flex gap-2">
          <TimeField
            label="Start"
            value={edit.start}
            check={(value) => (value < 0 ? "Start can't be negative." : value > edit.end - 0.1 ? "Start must be before end." : null)}
            onCommit={(start) => onApply({ ...edit, start })}
          />
          <TimeField
            label="End"
            value={edit.end}
            check={(value) =>
              value < edit.start + 0.1
                ? "End must be after start."
                : value > round1(duration) + 1e-6
                  ? `End can't exceed ${durationText}`
                  : null
            }
            onCommit={(end) => onApply({ ...edit, end: Math.min(end, duration) })}
          />
        </div>
        <Hint>Drag the yellow handles on the timeline, or use ← → (Shift for 1s) when a handle is focused.</Hint>
      </PanelSection>

      <PanelSection
        title="Crop"
        action={
          <Button
            size="xs"
            variant="ghost"
            disabled={!edit.crop}
            onClick={() => {
              props.onCropEditingChange(false);
              onApply({ ...edit, crop: null });
            }}
          >
            Reset
          </Button>
        }
      >
        <Select
          aria-label="Crop shape"
          value={shape}
          options={shapeOptions}
          onValueChange={(value) => {
            const chosen = cropShapes.find((entry) => entry.id === value);
            if (value === "none") onApply({ ...edit, crop: null });
            else if (chosen) onApply({ ...edit, crop: cropForShape(chosen.ratio, aspect) });
          }}
        />
        <Button
          size="sm"
          onClick={() => {
            if (!props.cropEditing && !edit.crop) onApply({ ...edit, crop: { x: 0.1, y: 0.1, width: 0.8, height: 0.8 } });
            props.onCropEditingChange(!props.cropEditing);
          }}
        >
          {props.cropEditing ? "Done Adjusting" : "Adjust on Preview"}
        </Button>
        <Hint>
          {props.cropEditing
            ? "Drag the frame to move it, drag a corner to resize, or use the arrow keys."
            : edit.crop
              ? `Exports ${Math.round(edit.crop.width * 100)}% × ${Math.round(edit.crop.height * 100)}% of the frame.`
              : "Keep only part of the screen — for example a 9:16 clip for social media."}
        </Hint>
      </PanelSection>

      <PanelSection title="Speed">
        <SegmentedControl
          aria-label="Speed"
          value={String(edit.speed)}
          options={overallSpeeds.map((speed) => ({ value: String(speed), label: `${speed}×` }))}
          onValueChange={(value) => onApply({ ...edit, speed: Number(value) })}
        />
        <Hint>
          {edit.speed === 1 && edit.speed_regions.length === 0
            ? "Original speed."
            : "Voices keep their natural pitch. The preview plays at this speed too."}
        </Hint>
        <div className="flex items-center justify-between text-[12px]">
          <span>Speed regions</span>
          <Button size="xs" disabled={edit.speed_regions.length >= limits.speedRegions || edit.end <= edit.start} onClick={addRegion}>
            <Plus aria-hidden /> Add at <PlayheadTime playhead={playhead} seconds />
          </Button>
        </div>
        {edit.speed_regions.length === 0 && (
          <Hint>Speed up a slow stretch or slow down a quick one. The speed above multiplies every region.</Hint>
        )}
        {edit.speed_regions.map((region, index) => (
          <div key={`${region.start}-${index}`} className="flex flex-col gap-1.5 rounded-lg bg-muted/60 p-2">
            <div className="flex items-center gap-2">
              <Select
                aria-label="Region speed"
                className="flex-1"
                value={String(region.speed)}
                options={regionSpeeds.map((speed) => ({ value: String(speed), label: `${speed}×` }))}
                onValueChange={(value) => setRegion(index, { speed: Number(value) })}
              />
              <Button
                size="icon-sm"
                variant="ghost"
                aria-label="Delete speed region"
                onClick={() => onApply({ ...edit, speed_regions: edit.speed_regions.filter((_, i) => i !== index) })}
              >
                <Trash2 aria-hidden />
              </Button>
            </div>
            <div className="flex gap-2">
              <TimeField
                label="From"
                value={region.start}
                check={(value) => (value < 0 ? "Can't be negative." : value > region.end - 0.2 ? "Must be before “To”." : null)}
                onCommit={(start) => setRegion(index, { start })}
              />
              <TimeField
                label="To"
                value={region.end}
                check={(value) =>
                  value < region.start + 0.2 ? "At least 0.2 s long." : value > round1(edit.end) + 1e-6 ? "Past the end." : null
                }
                onCommit={(end) => setRegion(index, { end })}
              />
            </div>
          </div>
        ))}
        {speedRegionsOverlap(edit.speed_regions) && (
          <p className="text-[11.5px] text-warning">Two speed regions overlap. Fix their times before exporting.</p>
        )}
      </PanelSection>

      {recording.cursor_drawn && <CursorSection {...props} />}

      <PanelSection
        title="Zoom"
        action={
          <Button
            size="xs"
            variant="ghost"
            disabled={edit.zooms.length === 0}
            onClick={() => {
              props.onAimZoom?.(null);
              onApply({ ...edit, zooms: [] });
            }}
          >
            Clear
          </Button>
        }
      >
        <Button size="sm" disabled={!recording.cursor_track_path} onClick={suggest}>
          Suggest zooms
        </Button>
        {!recording.cursor_track_path && (
          <Hint>This recording has no cursor data, so zooms can't be suggested for it. New recordings do, unless you turn that off in Settings.</Hint>
        )}
        <SegmentedControl
          size="sm"
          aria-label="Intensity"
          disabled={!settings}
          value={intensity}
          options={[
            ...zoomIntensities.map((entry) => ({ value: entry.id, label: entry.label })),
            ...(intensity === "custom" ? [{ value: "custom", label: "Custom", disabled: true }] : []),
          ]}
          onValueChange={(value) => {
            const chosen = zoomIntensities.find((entry) => entry.id === value);
            if (!chosen) return;
            patch("recording", { zoom_intensity: chosen.id, less_motion: chosen.lessMotion });
            if (edit.zooms.length > 0) {
              props.onAimZoom?.(null);
              onApply({ ...edit, zooms: applyIntensity(edit.zooms, chosen.id) });
            }
          }}
        />
        <Hint>{intensityHint}</Hint>
        <label className={switchRowClass}>
          <span>
            Less motion
            <Hint>Fewer, longer, gentler zooms. Applies to every recording.</Hint>
          </span>
          <Switch
            checked={lessMotion}
            disabled={!settings}
            onCheckedChange={(on) => {
              if (!on) {
                patch("recording", { less_motion: false });
                return;
              }
              patch("recording", { zoom_intensity: "subtle", less_motion: true });
              if (edit.zooms.some((zoom) => zoom.rect.width < 0.55)) onApply({ ...edit, zooms: widenForLessMotion(edit.zooms) });
            }}
          />
        </label>
        {edit.zooms.length === 0 && (
          <Hint>The camera pushes in on what you clicked, then pulls back out. Nothing moves until you add a zoom.</Hint>
        )}
        {zoomsOverlap(edit.zooms) && <p className="text-[11.5px] text-warning">Two zooms overlap. Fix their times before exporting.</p>}
        {edit.zooms.map((zoom, index) => {
          const strength = Math.min(strengthFromWidth(zoom.rect.width), strengthCap(lessMotion));
          return (
            <div key={`${zoom.start}-${index}`} className="flex flex-col gap-1.5 rounded-lg bg-muted/60 p-2">
              <div className="flex items-center justify-between text-[12px]">
                <span className="tabular-nums">
                  {zoom.start.toFixed(1)}s – {zoom.end.toFixed(1)}s
                </span>
                <span className="flex gap-0.5">
                  <Tooltip content={props.aimedZoom === index ? "Click the preview to aim, or press here to stop" : "Set target on the preview"}>
                    <Button
                      size="icon-sm"
                      variant={props.aimedZoom === index ? "subtle" : "ghost"}
                      aria-pressed={props.aimedZoom === index}
                      aria-label="Set target on the preview"
                      onClick={() => props.onAimZoom?.(props.aimedZoom === index ? null : index)}
                    >
                      <Crosshair aria-hidden />
                    </Button>
                  </Tooltip>
                  <Button
                    size="icon-sm"
                    variant="ghost"
                    aria-label="Delete zoom"
                    onClick={() => {
                      props.onAimZoom?.(null);
                      onApply({ ...edit, zooms: edit.zooms.filter((_, i) => i !== index) });
                    }}
                  >
                    <Trash2 aria-hidden />
                  </Button>
                </span>
              </div>
              {props.aimedZoom === index && <Hint>Click the preview where this zoom should look.</Hint>}
              <div className="flex gap-2">
                <TimeField
                  label="Start"
                  value={zoom.start}
                  check={(value) => (value < 0 ? "Can't be negative." : value > zoom.end - 0.4 ? "Must be before the end." : null)}
                  onCommit={(start) => setZoom(index, { ...zoom, start })}
                />
                <TimeField
                  label="End"
                  value={zoom.end}
                  check={(value) => (value < zoom.start + 0.4 ? "A zoom needs at least 0.4s." : value > duration + 1e-6 ? "Past the end." : null)}
                  onCommit={(end) => setZoom(index, { ...zoom, end: Math.min(end, duration) })}
                />
              </div>
              <div className="flex justify-between text-[11.5px] text-muted-foreground">
                <span>Strength</span>
                <span className="tabular-nums">
                  {Math.round(strength * 100)}% · {(1 / zoom.rect.width).toFixed(1)}×
                </span>
              </div>
              <Slider
                thumbLabel="Strength"
                min={0}
                max={Math.round(strengthCap(lessMotion) * 100)}
                step={1}
                value={[Math.round(strength * 100)]}
                onValueChange={([value]) => setZoom(index, setZoomStrength(zoom, (value ?? 0) / 100, lessMotion), true)}
                onValueCommit={props.onCommit}
              />
            </div>
          );
        })}
        <Button size="sm" disabled={edit.zooms.length >= limits.zooms || !(duration > 0)} onClick={addZoom}>
          <Plus aria-hidden /> Add Zoom at <PlayheadTime playhead={playhead} seconds />
        </Button>
      </PanelSection>
    </>
  );
}
